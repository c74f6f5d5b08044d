// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz harnesses: a check that stops the run with a message
// (a crash is what libFuzzer records as a finding), and UTF-8 validation.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/util/utf8.h"

#define FUZZ_CHECK(cond, what)                                                              \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace zerlino::fuzz {

inline bool validUtf8(std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp;
        size_t len = decodeUtf8(s, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

}  // namespace zerlino::fuzz
