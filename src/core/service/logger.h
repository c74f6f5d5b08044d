#pragma once
// The service log: service.log beside the active settings file, one line
// "YYYY/MM/DD hh:mm:ss message" per write, appended (O_APPEND) so several
// processes can share it. Several threads may log at once; each line is
// written whole. Without an open log, lines go to standard error in the
// same form. Logging never fails its caller.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/util/error.h"

namespace zerlino {

// One process's service log. Made by the program's entry and handed to what
// writes into it (App through its platform, the service runtime, the
// systemd manager); there is no log of the process besides this object.
class ServiceLog {
public:
    // A log without a file: its lines go to standard error.
    ServiceLog() = default;
    // Opens (creates when missing) service.log in the folder of the active
    // settings file and writes the "Initialized" banner.
    static Result<std::shared_ptr<ServiceLog>> open(const ConfigPlaces& places);
    // Closes the file without a banner (a control run ends so).
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    void line(std::string_view message);
    // "ERROR: <context>: <error>", or "ERROR: <error>" with an empty context.
    void error(const Error& error, std::string_view context);
    // Nothing when `result` holds no error.
    template <class T>
    void error(const Result<T>& result, std::string_view context) {
        if (!result) error(result.error(), context);
    }
    // Writes the "Closed" banner and closes the file; later lines go to
    // standard error. Nothing without an open file.
    void close();

private:
    explicit ServiceLog(int fd) : fd_(fd) {}
    void writeLocked(const std::string& line);
    std::mutex mutex_;
    int fd_ = -1;  // guarded by mutex_; -1 while no file is open
};

// The full path of service.log; the file is neither opened nor created.
Result<std::string> GetLogFilePath(const ConfigPlaces& places);

}  // namespace zerlino
