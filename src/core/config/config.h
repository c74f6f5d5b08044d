#pragma once
// The settings record and its file config.json. There is no cache: every
// operation that needs settings calls Load() and reads the file afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/error.h"

namespace zerlino {

struct TrayConfig {
    int64_t ID = 0;
    std::string Name;
    std::string Path;
    bool Enabled = false;
};

// Members in the order in which they are written to the file; defaults as
// a fresh installation has them.
struct AppConfig {
    std::string DefaultOutputFolder;
    std::string Theme = "light";
    std::string LastMode = "trennseite";
    bool EnableDebugMode = false;
    int64_t SplitPagesCount = 1;
    std::string SearchWords = "Rechnung, Lieferschein";
    std::string SearchWordsAnnotations = "TRENNEN";
    bool RotateBack = false;
    bool RemoveBlankPages = false;
    int64_t BlankPageTolerance = 5;
    bool DetectStamp = false;
    bool DetectText = false;
    bool DetectAnnotations = false;
    bool RemoveMatchedAnnotations = true;
    bool CorrectOrientation = false;
    bool PlaySound = false;
    std::string ProcessingMode = "manual";
    bool SkipPreview = false;
    std::string FileConflictMode = "rename";
    bool EnableSmartRenaming = false;
    std::string SmartRenamingMode = "auto";
    std::string SmartRenamingRegex;
    // nullopt is a tray list given as null in the file; it is written back as null.
    std::optional<std::vector<TrayConfig>> Trays = std::vector<TrayConfig>{};
    bool EnableTrayRouting = false;
    std::string ServiceWatchFolder;
    std::string ServiceWatchMode = "text";
    bool CheckForUpdatesOnStart = true;
    std::string ConfigMode = "individual";

    bool operator==(const AppConfig&) const = default;
};

// Loads the active settings file. On error the record is the defaults.
struct LoadResult {
    AppConfig config;
    std::optional<Error> error;
};
LoadResult Load();
Result<> Save(const AppConfig& config);

// Paths of the settings files (see config.cpp for the location rule).
Result<std::string> GetIndividualConfigPath();
std::string GetCentralConfigPath();
Result<std::string> GetConfigPath();

// The folder given with -configPath; set once at start, before any settings access.
void SetConfigFolderOverride(std::string folder);

}  // namespace zerlino
