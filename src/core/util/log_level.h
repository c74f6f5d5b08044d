#pragma once
// How much a log line matters. The engine's steps mark a failed step with
// "[Fehler]" and a failure they stepped over with "[Warnung]" in the line
// itself (the marks are part of the text users and log files see). The level
// is read from those marks once, where a line leaves the engine, and travels
// beside the text from there: front ends colour and count by the level and
// never look into the text.

#include <string_view>

namespace zerlino {

enum class LogLevel { Debug, Info, Warning, Error };

inline constexpr std::string_view kErrorMark = "[Fehler]";
inline constexpr std::string_view kWarningMark = "[Warnung]";
inline constexpr std::string_view kDebugMark = "[DEBUG]";

inline LogLevel levelOfLine(std::string_view line) {
    if (line.find(kErrorMark) != std::string_view::npos) return LogLevel::Error;
    if (line.find(kWarningMark) != std::string_view::npos) return LogLevel::Warning;
    if (line.starts_with(kDebugMark)) return LogLevel::Debug;
    return LogLevel::Info;
}

// The level's name in events: "debug", "info", "warning", "error".
inline std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Warning: return "warning";
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: break;
    }
    return "info";
}

}  // namespace zerlino
