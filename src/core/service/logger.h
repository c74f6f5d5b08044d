#pragma once
// The service log: service.log beside the active settings file, one line
// "YYYY/MM/DD hh:mm:ss message" per write, appended (O_APPEND) so several
// processes can share it. Several threads may log at once; each line is
// written whole. Without an open log, lines go to standard error in the
// same form. Logging never fails its caller.

#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/util/error.h"

namespace zerlino {

// Opens (creates when missing) service.log in the folder of the active
// settings file and writes the "Initialized" banner. Reopening replaces the
// file handle of an earlier call.
Result<> InitLogger(const ConfigPlaces& places);
// Writes the "Closed" banner and closes the file; nothing without an open log.
void CloseLogger();
void Log(std::string_view message);
// "ERROR: <context>: <error>", or "ERROR: <error>" with an empty context.
void LogError(const Error& error, std::string_view context);
// Nothing when `result` holds no error.
template <class T>
void LogError(const Result<T>& result, std::string_view context) {
    if (!result) LogError(result.error(), context);
}
// The full path of service.log; the file is neither opened nor created.
Result<std::string> GetLogFilePath(const ConfigPlaces& places);

}  // namespace zerlino
