#pragma once
// Failures travel as values carrying one German text. A layer that adds
// context prefixes "<context>: " to the inner text. Exceptions thrown by
// libraries are caught in the adapter that calls them and turned into Error.
//
// Beside its text an error carries a kind, for callers that act on the cause
// (a full disk ends a batch run, a cancelled run exits with 130) rather than
// show it. Context added by wrap() keeps the inner kind.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace zerlino {

enum class ErrorKind {
    Internal,      // anything without a more precise kind
    NotFound,      // a file or folder that is not there
    Access,        // no permission, or a read-only file system
    InvalidInput,  // input that cannot be used (no pages, a bad value)
    NotPdf,        // a file that is no PDF at all
    Damaged,       // a PDF whose structure cannot be read
    Encrypted,     // a document that needs a password
    DiskFull,      // no space left (or over quota, or too large for the file system)
    Cancelled,     // the run was asked to stop
};

struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::Internal;

    Error() = default;
    explicit Error(std::string message) : text(std::move(message)) {}
    Error(ErrorKind k, std::string message) : text(std::move(message)), kind(k) {}
    const std::string& message() const { return text; }
    bool is(ErrorKind k) const { return kind == k; }
};

// The kind of a system error number: ENOSPC, EDQUOT, EFBIG are DiskFull;
// EACCES, EPERM, EROFS Access; ENOENT, ENOTDIR NotFound; the rest Internal.
ErrorKind errorKindOfErrno(int err);

template <class T = void>
using Result = std::expected<T, Error>;

// The error for returning from a function: `return fail("...");`
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error(kind, std::move(message)));
}

// "context: inner", the one way context is added to an error.
inline Error wrap(std::string_view context, const Error& inner) {
    return Error(inner.kind, std::string(context) + ": " + inner.text);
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
