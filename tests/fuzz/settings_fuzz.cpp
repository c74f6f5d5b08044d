// SPDX-License-Identifier: GPL-3.0-or-later
// Settings loading: any file text gives a record that can be written and
// read back unchanged, and that the fail-safe pass brings into the allowed
// values.

#include <cstdint>
#include <string>

#include "core/config/config.h"
#include "fuzz_support.h"

using namespace zerlino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedConfig parsed = parseConfig(text, AppConfig{});
    auto written = serializeConfig(parsed.config);
    FUZZ_CHECK(written.has_value(), "a loaded record cannot be written");
    ParsedConfig again = parseConfig(*written, AppConfig{});
    FUZZ_CHECK(!again.error, "the written record does not read back");
    FUZZ_CHECK(again.config == parsed.config, "the record changed on its way through the file");

    AppConfig safe = parsed.config;
    auto lines = sanitizeConfig(safe, "config.json");
    FUZZ_CHECK(!validateConfig(safe), "a sanitised record is still invalid");
    for (const auto& line : lines) FUZZ_CHECK(fuzz::validUtf8(line), "sanitiser line is not valid UTF-8");
    FUZZ_CHECK(serializeConfig(safe).has_value(), "a sanitised record cannot be written");
    return 0;
}
