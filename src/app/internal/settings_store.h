#pragma once
// Settings: reading and changing the settings files of App's settings
// source, their modes (individual or central), export and import, and the
// import of a former version's settings. App's settings operations are
// this class's.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/settings.h"
#include "core/util/error.h"

namespace zerlino {

class Backend;
struct ConfigStatus;  // core/config/config_modes.h

class SettingsStore {
public:
    explicit SettingsStore(Backend& backend) : backend_(backend) {}

    Result<AppConfig> LoadConfig();
    Result<> SaveConfig(const nlohmann::json& patch);
    Result<ConfigStatus> GetConfigStatus();
    Result<> SwitchConfigMode(const std::string& mode);
    Result<> ExportConfig();
    Result<AppConfig> ImportConfig();
    bool IsFirstStart();
    bool DetectLegacySettings();
    Result<AppConfig> ImportLegacySettings();
    std::vector<std::string> GetImportLogs();
    Result<std::string> ConfigFilePath();
    Result<std::string> ShowConfig();
    static Result<AppConfig> changedConfig(const AppConfig& config, const nlohmann::json& change);

private:
    Backend& backend_;
    std::mutex importLogsMutex_;
    std::vector<std::string> importLogs_;  // the lines of the last legacy import, until read
};

}  // namespace zerlino
