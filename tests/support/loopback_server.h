// A listening TCP socket on 127.0.0.1 whose one connection a test drives by
// hand: the peer of a remote port, playing a serial server byte by byte.
// Linux and Windows (Winsock, started on first use).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace testing_support {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "scheme://127.0.0.1:PORT"
    std::string url(const char* scheme) const;
    // Accepts the connection (waiting up to 5 s) and sends `greeting`.
    bool accept(const std::string& greeting = "");
    bool send(const std::string& bytes);
    // Up to n bytes, waiting up to 5 s for each piece.
    std::string receive(std::size_t n);
    // Whatever arrives until nothing has come for `quiet`.
    std::string drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
    // Closes the connection.
    void hangUp();

private:
    std::uintptr_t listener_;
    std::uintptr_t peer_;
    int port_ = 0;
};

// A loopback port nobody listens on (bound for a moment, then let go).
int closedLoopbackPort();

}  // namespace testing_support
