#pragma once
// Taking over the settings of the earlier release, which kept them as
// string values under the user's key "Software\PDF-Zerlino". The store is
// read only; the key is never written or deleted, so an import can be
// repeated.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/util/error.h"

namespace zerlino {

// Where the earlier release's values are kept (on Linux: a Wine prefix).
class LegacyStore {
public:
    virtual ~LegacyStore() = default;
    // Every value of the key whose type is a string (plain, or with
    // environment references taken as stored), name and text in the store's
    // order. An error means the key cannot be opened; its text says why.
    virtual Result<std::vector<std::pair<std::string, std::string>>> readStringValues() = 0;
};

// The values the import looks at, by their table name. Names are found
// ignoring letter case, as the registry does. An empty map: none of them.
// When the key cannot be opened, "Failed to open registry key: <error>" is
// written to `debugFile` (replacing it; a failed write is ignored) and the
// error returned.
Result<std::map<std::string, std::string>> readLegacyRegistrySettings(LegacyStore& store,
                                                                        const std::string& debugFile);

// The defaults with the legacy values laid over them, and one report line
// per value taken, in table order.
struct LegacyImport {
    AppConfig config;
    std::vector<std::string> lines;
};
LegacyImport mapLegacySettings(const std::map<std::string, std::string>& values);

// `name` in the folder of the running executable; the bare name when that
// folder is unknown.
std::string getExeDirLogPath(const std::string& name);

}  // namespace zerlino
