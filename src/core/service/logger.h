#pragma once
// The service log: service.log beside the active settings file, one line
// "YYYY/MM/DD hh:mm:ss message" per write, appended (O_APPEND) so several
// processes can share it. Without an open log, lines go to standard error.

#include <string>
#include <string_view>

#include "core/util/error.h"

namespace zerlino {

Result<> InitLogger();
void CloseLogger();
void Log(std::string_view message);
// "ERROR: <context>: <error>", or "ERROR: <error>" with an empty context.
void LogError(const Error& error, std::string_view context);
Result<std::string> GetLogFilePath();

}  // namespace zerlino
