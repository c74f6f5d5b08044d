// SPDX-License-Identifier: GPL-3.0-or-later
// The Wine registry reader and the legacy import behind it: any user.reg
// text gives values in valid UTF-8 or an error, and the settings made from
// them can be written.

#include <cstdint>
#include <map>
#include <string>

#include "core/config/config.h"
#include "core/config/legacy_store.h"
#include "fuzz_support.h"
#include "platform/wine_registry.h"

using namespace zerlino;

namespace {

class Values final : public LegacyStore {
public:
    explicit Values(std::vector<std::pair<std::string, std::string>> v) : values_(std::move(v)) {}
    Result<std::vector<std::pair<std::string, std::string>>> readStringValues() override { return values_; }

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto values = readWineRegistryKey(text, "Software\\PDF-Zerlino", "user.reg");
    if (!values) return 0;
    for (const auto& [name, value] : *values) {
        FUZZ_CHECK(fuzz::validUtf8(name), "value name is not valid UTF-8");
        FUZZ_CHECK(fuzz::validUtf8(value), "value text is not valid UTF-8");
    }
    Values store(std::move(*values));
    auto read = readLegacyRegistrySettings(store, "/dev/null");
    FUZZ_CHECK(read.has_value(), "reading an open key failed");
    LegacyImport imported = mapLegacySettings(*read);
    FUZZ_CHECK(serializeConfig(imported.config).has_value(), "imported settings cannot be written");
    for (const auto& line : imported.lines) FUZZ_CHECK(fuzz::validUtf8(line), "report line is not valid UTF-8");
    return 0;
}
