#pragma once
// A redis-server of the test's own: a free loopback port, a data folder in a
// temporary folder, the append-only file on. Stopped (and its folder removed)
// with the object; nothing depends on a Redis service of the machine.

#include <memory>
#include <string>

#include "core/util/files.h"
#include "support/child_process.h"

namespace zerlino::testing {

class RedisServer {
public:
    RedisServer();
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Whether it answers a PING.
    bool running() const;
    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    // Stops the server the way an operator's restart does (SIGTERM: the
    // append-only file is flushed) and starts it again on the same port and folder.
    void stop();
    void start();
    void restart() {
        stop();
        start();
    }
    // A redis-cli command against it; its standard output.
    std::string cli(const std::vector<std::string>& args) const;

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<Child> server_;
};

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();

}  // namespace zerlino::testing
