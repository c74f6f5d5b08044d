// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a comment's PDF string: whatever the bytes, the result is valid
// UTF-8 (it goes into log lines and JSON events), and text that is valid UTF-8
// already (without a byte-order mark) comes back unchanged.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/detect/annotations.h"
#include "fuzz_support.h"

using namespace zerlino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodePdfString(bytes);
    FUZZ_CHECK(fuzz::validUtf8(text), "decoded comment text is not valid UTF-8");
    const bool marked = bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
    if (!marked && fuzz::validUtf8(bytes)) FUZZ_CHECK(text == bytes, "valid UTF-8 was changed");
    // The log line that carries it is sent as JSON.
    (void)nlohmann::json(text).dump();
    return 0;
}
