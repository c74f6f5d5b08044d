#pragma once
// Failures travel as values carrying one German text. A layer that adds
// context prefixes "<context>: " to the inner text. Exceptions thrown by
// libraries are caught in the adapter that calls them and turned into Error.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace zerlino {

struct Error {
    std::string text;

    Error() = default;
    explicit Error(std::string message) : text(std::move(message)) {}
    const std::string& message() const { return text; }
};

template <class T = void>
using Result = std::expected<T, Error>;

// The error for returning from a function: `return fail("...");`
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

// "context: inner", the one way context is added to an error.
inline Error wrap(std::string_view context, const Error& inner) {
    return Error(std::string(context) + ": " + inner.text);
}
inline std::unexpected<Error> failWrapped(std::string_view context, const Error& inner) {
    return std::unexpected<Error>(wrap(context, inner));
}

}  // namespace zerlino

// Propagates the error of a Result expression, otherwise yields its value.
//   auto pages = ZR_TRY(CountPages(path));
#define ZR_TRY(expr)                                                        \
    __extension__({                                                                    \
        auto&& zr_try_result_ = (expr);                                     \
        if (!zr_try_result_) return std::unexpected(zr_try_result_.error()); \
        std::move(*zr_try_result_);                                         \
    })

// Same, for Result<void>.
#define ZR_TRY_VOID(expr)                                                   \
    do {                                                                    \
        auto&& zr_try_result_ = (expr);                                     \
        if (!zr_try_result_) return std::unexpected(zr_try_result_.error()); \
    } while (0)
