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

template <class> inline constexpr bool kUnnamedType = false;
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// The name of an argument's or a result's type in the operations'
// description: JSON's own kinds, and the records the window knows by name.
template <class T>
std::string typeName() {
    using V = std::decay_t<T>;
    if constexpr (std::is_void_v<V>) return "null";
    else if constexpr (std::is_same_v<V, std::string>) return "string";
    else if constexpr (std::is_same_v<V, bool>) return "boolean";
    else if constexpr (std::is_integral_v<V>) return "integer";
    else if constexpr (std::is_same_v<V, nlohmann::json>) return "object";
    else if constexpr (std::is_same_v<V, std::pair<int, int>>) return "[integer, integer]";
    else if constexpr (IsVector<V>::value) return typeName<typename V::value_type>() + "[]";
    else if constexpr (std::is_same_v<V, AppConfig>) return "Settings";
    else if constexpr (std::is_same_v<V, ConfigStatus>) return "ConfigStatus";
    else if constexpr (std::is_same_v<V, UpdateInfo>) return "UpdateInfo";
    else if constexpr (std::is_same_v<V, DocumentChunk>) return "DocumentChunk";
    else if constexpr (std::is_same_v<V, VisualSplitChunk>) return "VisualSplitChunk";
    else if constexpr (std::is_same_v<V, RunReport>) return "RunReport";
    else if constexpr (std::is_same_v<V, RunPreview>) return "RunPreview";
    else static_assert(kUnnamedType<V>, "name this type for the operations' description");
}

template <class T> struct IsResult : std::false_type {};
template <class T> struct IsResult<std::expected<T, Error>> : std::true_type {};

template <class R> struct ResultValue { using type = R; };
template <class T> struct ResultValue<std::expected<T, Error>> { using type = T; };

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

// One argument of an operation as its description names it.
struct Parameter {
    std::string name;
    std::string type;  // see detail::typeName
};

// What a caller needs to know of an operation: its arguments in order and
// the type of its result.
struct Signature {
    std::vector<Parameter> parameters;
    std::string result;
};

class Registry {
public:
    // args is the JSON array of arguments as the caller sent it.
    using Handler = std::function<Result<nlohmann::json>(App&, const nlohmann::json& args)>;

    // An operation with a handler of its own; `signature` describes what the
    // handler decodes.
    void add(std::string name, Signature signature, Handler handler) {
        ops_[std::move(name)] = Entry{std::move(handler), std::move(signature)};
    }

    // Binds a member function of App: arguments decoded from the array in
    // order, the result encoded as JSON (errors stay errors, void is null).
    // `names` names the arguments in order, for the description.
    template <class R, class... A, size_t N>
    void bind(std::string name, R (App::*fn)(A...), const char* const (&names)[N]) {
        static_assert(N == sizeof...(A), "name every argument of the operation");
        bindNamed(std::move(name), fn, std::vector<std::string>(std::begin(names), std::end(names)));
    }
    template <class R>
    void bind(std::string name, R (App::*fn)()) {
        bindNamed(std::move(name), fn, {});
    }

    const Handler* find(std::string_view name) const {
        auto it = ops_.find(std::string(name));
        return it == ops_.end() ? nullptr : &it->second.handler;
    }

    const Signature* signature(std::string_view name) const {
        auto it = ops_.find(std::string(name));
        return it == ops_.end() ? nullptr : &it->second.signature;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, _] : ops_) out.push_back(name);
        return out;
    }

private:
    struct Entry {
        Handler handler;
        Signature signature;
    };

    template <class R, class... A>
    void bindNamed(std::string name, R (App::*fn)(A...), const std::vector<std::string>& names) {
        Signature signature;
        const std::vector<std::string> types = {detail::typeName<A>()...};
        for (size_t i = 0; i < types.size(); ++i) signature.parameters.push_back({names[i], types[i]});
        signature.result = detail::typeName<typename detail::ResultValue<R>::type>();
        add(name, std::move(signature), [name, fn](App& app, const nlohmann::json& args) -> Result<nlohmann::json> {
            return invoke(app, name, fn, args, std::index_sequence_for<A...>{});
        });
    }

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

    std::map<std::string, Entry> ops_;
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
