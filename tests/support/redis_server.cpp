#include "support/redis_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zerlino::testing {

namespace {

// A program of the PATH by its full path (the child runner does not search).
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "/usr/bin/" + name;
}

}  // namespace

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

RedisServer::RedisServer() : dir_(std::move(*TempDir::create("zerlino-redis-"))), port_(freeLoopbackPort()) {
    start();
}

RedisServer::~RedisServer() { stop(); }

void RedisServer::start() {
    server_ = std::make_unique<Child>(
        onPath("redis-server"), std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir",
                                                 dir_.path().string(), "--appendonly", "yes", "--save", "",
                                                 "--daemonize", "no", "--loglevel", "warning"});
    if (!eventually([&] { return running(); }, std::chrono::seconds(20)))
        throw std::runtime_error("redis-server did not start: " + server_->err() + server_->out());
}

void RedisServer::stop() {
    if (!server_) return;
    server_->signal(SIGTERM);
    server_->wait(std::chrono::seconds(30));
    server_.reset();
}

bool RedisServer::running() const {
    return cli({"PING"}).find("PONG") != std::string::npos;
}

std::string RedisServer::cli(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"-h", "127.0.0.1", "-p", std::to_string(port_)};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(onPath("redis-cli"), all).out;
}

}  // namespace zerlino::testing
