#pragma once
// The one table of bound operations: name, JSON argument decoding and JSON
// result encoding. The bridge and `zerlino call` both dispatch through it.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"

namespace zerlino {

namespace detail {
// JSON's converter turns a fractional number into an integer with a plain
// cast, which is undefined beyond the integer's range. No bound operation
// takes fractional numbers, and a browser writes every integer up to 1e21
// without a fraction or exponent, so a fractional number beyond the range of
// int (the narrowest integer an operation takes) is refused up front, in the
// arguments and anywhere inside them.
inline bool holdsNumberBeyondIntegers(const nlohmann::json& j) {
    if (j.is_number_float()) {
        const double v = j.get<double>();
        return !(v >= -2147483648.0 && v < 2147483648.0);
    }
    if (j.is_structured())
        for (const auto& item : j)
            if (holdsNumberBeyondIntegers(item)) return true;
    return false;
}

template <class T> struct IsResult : std::false_type {};
template <class T> struct IsResult<std::expected<T, Error>> : std::true_type {};

template <class R>
Result<nlohmann::json> encodeResult(R&& value) {
    using V = std::decay_t<R>;
    if constexpr (IsResult<V>::value) {
        if (!value) return std::unexpected(value.error());
        if constexpr (std::is_void_v<typename V::value_type>) return nlohmann::json(nullptr);
        else return nlohmann::json(*value);
    } else {
        return nlohmann::json(std::forward<R>(value));
    }
}
}  // namespace detail

class Registry {
public:
    // args is the JSON array of arguments as the caller sent it.
    using Handler = std::function<Result<nlohmann::json>(App&, const nlohmann::json& args)>;

    void add(std::string name, Handler handler) { ops_[std::move(name)] = std::move(handler); }

    // Binds a member function of App: arguments decoded from the array in
    // order, the result encoded as JSON (errors stay errors, void is null).
    template <class R, class... A>
    void bind(std::string name, R (App::*fn)(A...)) {
        add(name, [name, fn](App& app, const nlohmann::json& args) -> Result<nlohmann::json> {
            return invoke(app, name, fn, args, std::index_sequence_for<A...>{});
        });
    }

    const Handler* find(std::string_view name) const {
        auto it = ops_.find(std::string(name));
        return it == ops_.end() ? nullptr : &it->second;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, _] : ops_) out.push_back(name);
        return out;
    }

private:
    template <class R, class... A, size_t... I>
    static Result<nlohmann::json> invoke(App& app, const std::string& name, R (App::*fn)(A...),
                                         const nlohmann::json& args, std::index_sequence<I...>) {
        if (!args.is_array() || args.size() != sizeof...(A))
            return fail(ErrorKind::InvalidInput, "Ungültige Argumente für " + name + ": erwartet " + std::to_string(sizeof...(A)) +
                        " Argument(e)");
        if (detail::holdsNumberBeyondIntegers(args))
            return fail("Ungültige Argumente für " + name + ": Zahl außerhalb des gültigen Bereichs");
        std::tuple<std::decay_t<A>...> decoded;
        try {
            ((std::get<I>(decoded) = args.at(I).template get<std::decay_t<A>>()), ...);
        } catch (const nlohmann::json::exception& e) {
            return fail(ErrorKind::InvalidInput, "Ungültige Argumente für " + name + ": " + e.what());
        }
        if constexpr (std::is_void_v<R>) {
            (app.*fn)(std::get<I>(decoded)...);
            return nlohmann::json(nullptr);
        } else {
            return detail::encodeResult((app.*fn)(std::get<I>(decoded)...));
        }
    }

    std::map<std::string, Handler> ops_;
};

// The registry with every bound operation (built on first use).
const Registry& operations();

// Runs one operation; unknown names are an error. Library exceptions never
// leave this function.
Result<nlohmann::json> callOperation(App& app, std::string_view name, const nlohmann::json& args);

// Each group of operations registers itself here; see operations.cpp.
void registerSmallOperations(Registry& r);
void registerSheetOperations(Registry& r);
void registerConfigOperations(Registry& r);
void registerUpdateOperations(Registry& r);
void registerDocumentOperations(Registry& r);
void registerPreviewOperations(Registry& r);
void registerAutomationOperations(Registry& r);
void registerServiceOperations(Registry& r);

}  // namespace zerlino
