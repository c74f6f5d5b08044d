#pragma once
// The settings operations behind the UI's settings dialog: which settings
// files exist and which is active, switching a user between the central and
// the individual file, first-start detection, export and import.
// Nothing here logs; results and errors go to the caller.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/config/config.h"
#include "core/util/error.h"

namespace zerlino {

struct ConfigStatus {
    bool CentralExists = false;
    bool IndividualExists = false;
    std::string ActiveMode;  // "central" or "individual"

    bool operator==(const ConfigStatus&) const = default;
};

// JSON keys: centralExists, individualExists, activeMode.
void to_json(nlohmann::json& j, const ConfigStatus& status);

// True when no active settings file exists yet (false when its path cannot
// be determined or the file exists, readable or not).
bool isFirstStart(const ConfigPlaces& places);

ConfigStatus configStatus(const ConfigPlaces& places);

// "individual": copies the settings in use into the individual file, marked
// "individual". "central": keeps the individual file's settings (what can be
// read of them) and marks them "central". Any other mode does nothing.
// Errors are unwrapped: the path lookup's, the serialiser's or the writer's.
Result<> switchConfigMode(const ConfigPlaces& places, const std::string& mode);

// Writes the stored settings (not unsaved edits) to `target`.
Result<> exportConfig(const ConfigPlaces& places, const std::string& target);

// Reads the settings file `source` into an empty record (absent members stay
// empty, 0 or false) and saves it as the active settings.
Result<AppConfig> importConfig(const ConfigPlaces& places, const std::string& source, const DiagFn& warn);

}  // namespace zerlino
