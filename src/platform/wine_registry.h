#pragma once
// The earlier release ran on Windows (and under Wine); on Linux its values
// are found where Wine keeps the user's registry: the text file user.reg of
// the Wine prefix ($WINEPREFIX, else ~/.wine).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/legacy_store.h"

namespace zerlino {

class WineLegacyStore final : public LegacyStore {
public:
    // Looks up the prefix from the environment on every read.
    WineLegacyStore() = default;
    // Reads this user.reg.
    explicit WineLegacyStore(std::string userRegPath) : path_(std::move(userRegPath)) {}

    Result<std::vector<std::pair<std::string, std::string>>> readStringValues() override;

private:
    std::string path_;
};

// The string values (REG_SZ, REG_EXPAND_SZ, in quoted or hex form) of the
// key `keyPath` (single backslashes, matched ignoring case) in the text of a
// Wine registry file, with Wine's escapes decoded to UTF-8. A missing key or
// a text that is not a Wine registry file is an error naming `shownPath`.
// Lines that cannot be read are skipped, as Wine does.
Result<std::vector<std::pair<std::string, std::string>>> readWineRegistryKey(std::string_view text,
                                                                               std::string_view keyPath,
                                                                               const std::string& shownPath);

}  // namespace zerlino
