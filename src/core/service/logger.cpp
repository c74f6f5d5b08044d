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
int g_fd = -1;

void writeLine(std::string_view message) {
    std::string line = formatLogTimestamp(std::time(nullptr));
    line += ' ';
    line += message;
    line += '\n';
    std::lock_guard lock(g_mutex);
    int fd = g_fd >= 0 ? g_fd : STDERR_FILENO;
    // One write per line: O_APPEND makes it land whole even with other writers.
    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
}

}  // namespace

Result<std::string> GetLogFilePath() {
    auto config = GetConfigPath();
    if (!config) return std::unexpected(config.error());
    return (std::filesystem::path(*config).parent_path() / "service.log").string();
}

Result<> InitLogger() {
    auto path = GetLogFilePath();
    if (!path) return std::unexpected(path.error());
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return fail(systemErrorText("open " + *path, errno));
    {
        std::lock_guard lock(g_mutex);
        if (g_fd >= 0) ::close(g_fd);
        g_fd = fd;
    }
    Log("=== Service Logger Initialized ===");
    return {};
}

void CloseLogger() {
    {
        std::lock_guard lock(g_mutex);
        if (g_fd < 0) return;
    }
    Log("=== Service Logger Closed ===");
    std::lock_guard lock(g_mutex);
    ::close(g_fd);
    g_fd = -1;
}

void Log(std::string_view message) { writeLine(message); }

void LogError(const Error& error, std::string_view context) {
    if (context.empty()) writeLine("ERROR: " + error.text);
    else writeLine("ERROR: " + std::string(context) + ": " + error.text);
}

}  // namespace zerlino
