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

std::string formatLine(std::string_view message) {
    std::string line = formatLogTimestamp(std::time(nullptr));
    line += ' ';
    line += message;
    // A message that already ends its line (output of a child program, say)
    // gets no second line feed.
    if (line.back() != '\n') line += '\n';
    return line;
}

}  // namespace

// Caller holds mutex_. One write call per line, so a line lands whole in a
// file that other processes append to as well; errors are dropped.
void ServiceLog::writeLocked(const std::string& line) {
    int fd = fd_ >= 0 ? fd_ : STDERR_FILENO;
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

Result<std::string> GetLogFilePath(const ConfigPlaces& places) {
    auto config = GetConfigPath(places);
    if (!config) return std::unexpected(config.error());
    return (std::filesystem::path(*config).parent_path() / "service.log").string();
}

Result<std::shared_ptr<ServiceLog>> ServiceLog::open(const ConfigPlaces& places) {
    auto path = GetLogFilePath(places);
    if (!path) return std::unexpected(path.error());
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return fail(systemErrorText("open " + *path, errno));
    std::shared_ptr<ServiceLog> log(new ServiceLog(fd));
    log->line("=== Service Logger Initialized ===");
    return log;
}

ServiceLog::~ServiceLog() {
    if (fd_ >= 0) ::close(fd_);
}

void ServiceLog::close() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    writeLocked(formatLine("=== Service Logger Closed ==="));
    ::close(fd_);
    fd_ = -1;
}

void ServiceLog::line(std::string_view message) {
    std::string text = formatLine(message);
    std::lock_guard lock(mutex_);
    writeLocked(text);
}

void ServiceLog::error(const Error& error, std::string_view context) {
    if (context.empty()) line("ERROR: " + error.text);
    else line("ERROR: " + std::string(context) + ": " + error.text);
}

}  // namespace zerlino
