#pragma once
// Diagnostic lines that belong to no UI (watcher, shell start-up) go to
// standard error, prefixed with the local date and time.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace zerlino {

// "2024/06/13 20:15:00" for the given time (local time zone).
std::string formatLogTimestamp(std::time_t when);

// One line "<timestamp> <message>\n" to standard error, written in one call.
void diagLine(std::string_view message);

// Where a part of the program writes its diagnostic lines; those that take
// one fall back to diagLine when it is empty.
using DiagFn = std::function<void(std::string_view)>;

}  // namespace zerlino
