#pragma once
// Durations as debug lines show them: "2.5s", "1m3.25s", "850.3ms", "12µs",
// "40ns" (largest units from hours down for a second or more, one unit below).

#include <chrono>
#include <string>

namespace zerlino {

std::string formatDuration(std::chrono::nanoseconds duration);

}  // namespace zerlino
