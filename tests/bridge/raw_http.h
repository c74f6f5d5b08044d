#pragma once
// A raw HTTP/1.1 client for the bridge tests: sends exactly the bytes given,
// so requests can carry any Host, Origin or no token at all.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <map>
#include <stdexcept>
#include <string>

namespace zerlino::test {

struct RawResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            done += static_cast<size_t>(n);
        }
    }

    // Reads until `marker` has arrived (or the peer closed); returns all read so far.
    const std::string& readUntil(const std::string& marker) {
        while (buffer_.find(marker) == std::string::npos) {
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        return buffer_;
    }

    const std::string& readAll() { return readUntil(std::string(1, '\0') + "never"); }

    // Drops what was read up to the end of the last complete event frame, so
    // later reads look only at newer frames.
    void consume() {
        size_t end = buffer_.rfind("\n\n");
        if (end != std::string::npos) buffer_.erase(0, end + 2);
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

inline RawResponse parseResponse(const std::string& raw) {
    RawResponse r;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos || raw.size() < 12) return r;
    r.status = std::stoi(raw.substr(9, 3));
    size_t pos = raw.find("\r\n") + 2;
    while (pos < end) {
        size_t eol = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, eol - pos);
        size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        pos = eol + 2;
    }
    r.body = raw.substr(end + 4);
    return r;
}

// One request on a fresh connection with "Connection: close".
inline RawResponse request(int port, const std::string& method, const std::string& target,
                           const std::map<std::string, std::string>& headers, const std::string& body = "") {
    RawConnection c(port);
    std::string req = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "Connection: close\r\n\r\n" + body;
    c.send(req);
    return parseResponse(c.readAll());
}

}  // namespace zerlino::test
