// A cpp-httplib server on 127.0.0.1 for tests, and a port on which nothing answers.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

// Register the handlers on `server`, then `start()`; it stops when it goes.
class loopback_server {
public:
    explicit loopback_server(std::unique_ptr<httplib::Server> made = std::make_unique<httplib::Server>())
        : owned_(std::move(made)), server(*owned_) {
        server.set_keep_alive_max_count(100);
        server.set_keep_alive_timeout(1);
    }
    ~loopback_server() { stop(); }
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    // On a port the system chooses, or on `wanted`.
    void start(int wanted = 0) {
        if (wanted) {
            if (!server.bind_to_port("127.0.0.1", wanted)) throw std::runtime_error("cannot bind the test server");
            port = wanted;
        } else {
            port = server.bind_to_any_port("127.0.0.1");
            if (port <= 0) throw std::runtime_error("cannot bind the test server");
        }
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // The socket already listens; stop() only works once the loop runs.
        while (!server.is_running()) std::this_thread::yield();
    }
    void stop() {
        if (!thread_.joinable()) return;
        server.stop();
        thread_.join();
    }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    std::unique_ptr<httplib::Server> owned_;
    std::thread thread_;

public:
    httplib::Server& server;
    int port = 0;
};

// A port of 127.0.0.1 that is bound but not listening, so connections to it are refused,
// until `release()` frees it for a server.
class refused_port {
public:
    refused_port() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot reserve a port");
        port = ntohs(address.sin_port);
    }
    ~refused_port() { release(); }
    refused_port(const refused_port&) = delete;
    refused_port& operator=(const refused_port&) = delete;

    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    int port = 0;

private:
    int fd_ = -1;
};

// The fields of a form body in the order they were sent, decoded.
inline std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        size_t equals = pair.find('=');
        fields.emplace_back(httplib::detail::decode_url(pair.substr(0, equals), true),
                            equals == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(equals + 1), true));
        start = end + 1;
    }
    return fields;
}
