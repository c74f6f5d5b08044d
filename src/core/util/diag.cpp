#include "core/util/diag.h"

#include <unistd.h>

#include <cstdio>

namespace zerlino {

std::string formatLogTimestamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

void diagLine(std::string_view message) {
    std::string line = formatLogTimestamp(std::time(nullptr));
    line += ' ';
    line += message;
    line += '\n';
    // One write per line, so lines of several threads never interleave.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zerlino
