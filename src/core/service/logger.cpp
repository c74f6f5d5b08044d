#include "core/service/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/config/config.h"
#include "core/util/diag.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

std::mutex g_mutex;
int g_fd = -1;  // guarded by g_mutex; -1 while no log is open

std::string formatLine(std::string_view message) {
    std::string line = formatLogTimestamp(std::time(nullptr));
    line += ' ';
    line += message;
    // A message that already ends its line (output of a child program, say)
    // gets no second line feed.
    if (line.back() != '\n') line += '\n';
    return line;
}

// Caller holds g_mutex. One write call per line, so a line lands whole in a
// file that other processes append to as well; errors are dropped.
void writeLocked(const std::string& line) {
    int fd = g_fd >= 0 ? g_fd : STDERR_FILENO;
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

Result<std::string> GetLogFilePath(const ConfigPlaces& places) {
    auto config = GetConfigPath(places);
    if (!config) return std::unexpected(config.error());
    return (std::filesystem::path(*config).parent_path() / "service.log").string();
}

Result<> InitLogger(const ConfigPlaces& places) {
    auto path = GetLogFilePath(places);
    if (!path) return std::unexpected(path.error());
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return fail(systemErrorText("open " + *path, errno));
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0) ::close(g_fd);
    g_fd = fd;
    writeLocked(formatLine("=== Service Logger Initialized ==="));
    return {};
}

void CloseLogger() {
    std::lock_guard lock(g_mutex);
    if (g_fd < 0) return;
    writeLocked(formatLine("=== Service Logger Closed ==="));
    ::close(g_fd);
    g_fd = -1;
}

void Log(std::string_view message) {
    std::string line = formatLine(message);
    std::lock_guard lock(g_mutex);
    writeLocked(line);
}

void LogError(const Error& error, std::string_view context) {
    if (context.empty()) Log("ERROR: " + error.text);
    else Log("ERROR: " + std::string(context) + ": " + error.text);
}

}  // namespace zerlino
