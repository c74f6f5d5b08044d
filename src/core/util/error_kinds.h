#pragma once
// The words that name error kinds to front ends: the window's error answers
// and the operations' description.

#include <string_view>

#include "core/util/error.h"

namespace zerlino {

inline constexpr ErrorKind kErrorKinds[] = {
    ErrorKind::Internal, ErrorKind::NotFound,  ErrorKind::Access,   ErrorKind::InvalidInput, ErrorKind::NotPdf,
    ErrorKind::Damaged,  ErrorKind::Encrypted, ErrorKind::DiskFull, ErrorKind::Cancelled,
};

constexpr std::string_view errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "notFound";
        case ErrorKind::Access: return "access";
        case ErrorKind::InvalidInput: return "invalidInput";
        case ErrorKind::NotPdf: return "notPdf";
        case ErrorKind::Damaged: return "damaged";
        case ErrorKind::Encrypted: return "encrypted";
        case ErrorKind::DiskFull: return "diskFull";
        case ErrorKind::Cancelled: return "cancelled";
        case ErrorKind::Internal: break;
    }
    return "internal";
}

}  // namespace zerlino
