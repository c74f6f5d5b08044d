#pragma once
// The settings record and its file config.json. There is no cache and no
// process-wide settings state: every operation loads the record once at its
// start from the SettingsSource it was given and passes it down.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/diag.h"
#include "core/util/error.h"

namespace zerlino {

struct TrayConfig {
    int64_t ID = 0;
    std::string Name;
    std::string Path;
    bool Enabled = false;

    bool operator==(const TrayConfig&) const = default;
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
    // The job queue that several machines share; an empty address: none.
    std::string QueueUrl;
    std::string QueuePasswordFile;  // a file holding the queue's password; empty: none
    bool WatcherEnqueue = false;    // the watcher queues settled files instead of splitting them
    int64_t QueueMaxAttempts = 3;
    int64_t QueueLeaseSeconds = 120;
    // The patch codes that mark a separator sheet (mode "patch"): a
    // comma-separated list of 1, 2, 3, 4, 6 and T ("Patch T" and "PATCHT"
    // are read as T); empty: none.
    std::string PatchSeparators = "T, 2";
    // Barcode texts that mark a separator sheet (mode "barcode"), compared
    // whole, case not counting: a comma-separated list.
    std::string BarcodeSeparators = "$DEZEDUDUDI$, PATCHT";
    // A barcode whose whole text matches this pattern (RE2) begins a
    // document and its page stays (an archive sticker, "ASN\\d+"); empty: none.
    std::string BarcodeStartPattern;
    // Which sheets are dividers in mode "divider": "blank", "dark",
    // "coloured" or "darkOrColoured".
    std::string DividerPages = "blank";
    // The stack was scanned on both sides: a blank divider is a sheet whose
    // front and back (pages 1-2, 3-4, ...) are both blank; a single blank
    // back side never divides.
    bool DividerDuplex = false;
    // The separator kinds a single-file run looks for besides its tab's
    // mode: a comma-separated list of "patch", "barcode", "divider" and
    // "pagenumbers"; empty: none.
    std::string SeparatorKinds;

    bool operator==(const AppConfig&) const = default;
};

// The record with every member empty, 0, false and no tray list: what an
// imported file starts from, so members it lacks do not take the defaults.
AppConfig emptyAppConfig();

// Where the settings files are. The process's own places come from
// /proc/self/exe, the environment and -configPath (currentConfigPlaces());
// every operation below takes them explicitly, so callers such as tests can
// point it elsewhere.
struct ConfigPlaces {
    std::string centralPath;     // config.json beside the executable; empty: there is none
    std::string folderOverride;  // -configPath: replaces the per-user settings folder when set
    std::string xdgConfigHome;   // $XDG_CONFIG_HOME (used only when absolute)
    std::string home;            // $HOME: ~/.config when $XDG_CONFIG_HOME is not usable
};
// `folderOverride` is the folder given with -configPath (empty: none).
ConfigPlaces currentConfigPlaces(std::string folderOverride = {});

// Loads the active settings file; when none exists yet, writes the defaults
// there first. On error the record is the defaults.
// A member outside its allowed values is brought back into them (see
// sanitizeConfig) and named in `warnings`; the file itself stays as it is.
struct LoadResult {
    AppConfig config;
    std::optional<Error> error;
    std::vector<std::string> warnings;
};
LoadResult Load(const ConfigPlaces& places);

// Writes the whole record to the active settings file (through a new file
// and a rename; in place only where the folder cannot take a new file).
// A record with a member outside its allowed values (validateConfig) is
// refused and nothing is written.
Result<> Save(const ConfigPlaces& places, const AppConfig& config);

// Changes the members named in `patch` (a JSON object, names as in the file,
// matched as parseConfig matches them) in the active settings file and keeps
// every other member as the file holds it, so two front ends that change
// different members do not undo each other. A missing file starts from the
// defaults. Refused, with nothing written, when the file cannot be read or
// parsed (InvalidInput for a damaged file: it is never replaced by a patch),
// when the patch names a member the record does not have, has a member of the
// wrong kind, or gives a value outside the allowed ones. One patch at a time
// per process, so a save does not lose another's change.
Result<> SavePatch(const ConfigPlaces& places, const nlohmann::json& patch);

// The individual settings file "config.json" in the per-user settings
// folder, which is created (with parents) on every call.
Result<std::string> GetIndividualConfigPath(const ConfigPlaces& places);
// The central settings file beside the executable, or empty text.
std::string GetCentralConfigPath();
// The active settings file: the central one when it exists and the
// individual one is missing or says configMode "central"; otherwise the
// individual one.
Result<std::string> GetConfigPath(const ConfigPlaces& places);

// True when the individual settings file at `individualPath` can be read and
// its configMode is exactly "central" (the only member the location rule reads).
bool individualFileSaysCentral(const std::string& individualPath);

// Changes for one run of the program (the command line's per-run options),
// laid over the loaded record. They live in memory only: loading never
// writes them and Save() writes what it is given.
using ConfigOverlay = std::function<void(AppConfig&)>;

// Where one App's operations take their settings from: the places of the
// settings files and the run's overlay.
struct SettingsSource {
    ConfigPlaces places;
    ConfigOverlay overlay;  // empty: none
    DiagFn warnings;        // where load() writes the file's warnings; empty: diagLine

    // The process's own places, with the -configPath folder (empty: none).
    static SettingsSource forProcess(std::string folderOverride = {});

    // Load(places), each warning written to `warnings`, then the
    // overlay laid over the record (also over the defaults that stand in for
    // an unreadable file: the run asked for these values either way).
    LoadResult load() const;
};

// The folder of the running executable, or empty text when it cannot be determined.
std::string executableFolder();

// The file format: members in declaration order, two-space indent, no line
// end after the closing brace, <, > and & as \u003c, \u003e, \u0026.
// Fails only on text that is not valid UTF-8.
Result<std::string> serializeConfig(const AppConfig& config);

// Reads settings JSON over `base`. Members present replace those of base,
// absent ones and null keep them (except trays: null becomes no list),
// unknown ones are ignored; names match exactly first, then ignoring case.
// Text that is not JSON (or not one object) leaves base unchanged; a member
// of the wrong kind is skipped while the others are taken. `error` holds the
// first problem (without context); callers that need all-or-nothing discard
// `config` when it is set.
struct ParsedConfig {
    AppConfig config;
    std::optional<Error> error;
};
ParsedConfig parseConfig(std::string_view text, AppConfig base);

// Writes a whole file for the settings store and its export: through a new
// file and a rename, following a symbolic link to its target; in place when
// the folder does not let us create the new file. The error text is the
// system's reason.
Result<> writeSettingsFile(const std::string& path, std::string_view content);

// The values the settings may take: the ranges and choices the UI and the
// command line offer.
inline constexpr int64_t kMinSplitPagesCount = 1;
inline constexpr int64_t kMaxSplitPagesCount = 1'000'000;
inline constexpr int64_t kMinBlankPageTolerance = 0;
inline constexpr int64_t kMaxBlankPageTolerance = 100;
inline constexpr int64_t kMinQueueMaxAttempts = 1;
inline constexpr int64_t kMaxQueueMaxAttempts = 20;
inline constexpr int64_t kMinQueueLeaseSeconds = 10;
inline constexpr int64_t kMaxQueueLeaseSeconds = 3600;

// Every member as front ends show and check it, in file order: an array of
// {key, type ("text", "boolean", "integer" or "trays"), label (German),
// default, and where they apply choices [{value, label}], min and max, or
// format "modes" (a comma-joined list of the mode words below)}.
nlohmann::json describeSettings();

// The mode words a run is started with: each alone, or several joined by
// commas (batch and watcher); "pages" only alone.
inline constexpr std::string_view kModeWords[] = {"auto", "text", "qr", "stempel", "ocr", "pages", "patch", "barcode", "divider", "pagenumbers"};

// The patch codes the settings may name, as they are written in a list.
inline constexpr std::string_view kPatchCodeWords[] = {"1", "2", "3", "4", "6", "T"};

// The first member outside its allowed values, as a German text naming the
// member, the value and what is allowed; none when every member is valid.
std::optional<Error> validateConfig(const AppConfig& config);

// Brings every member into its allowed values: numbers are clamped to their
// range, an unknown choice takes its safe default (an unknown conflict rule
// becomes "rename", never "overwrite"). Returns one German line per change,
// naming `source` (the file the record came from).
std::vector<std::string> sanitizeConfig(AppConfig& config, const std::string& source);

// JSON of the bound operations (keys as in the file). Reading applies the
// same rules as parseConfig over the target and throws a json exception on a
// member of the wrong kind.
void to_json(nlohmann::json& j, const TrayConfig& tray);
void to_json(nlohmann::json& j, const AppConfig& config);
void from_json(const nlohmann::json& j, AppConfig& config);

}  // namespace zerlino
