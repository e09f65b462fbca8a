#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/loopback_server.h"

namespace testing_support {

namespace {

// All bits set marks the absence of a peer, so hangUp closes a descriptor at most once.
constexpr std::uintptr_t kNone = ~std::uintptr_t{0};

int fdOf(std::uintptr_t socket) { return static_cast<int>(socket); }

// True only when poll reports the one descriptor ready. A timeout (0) or an error (-1) gives
// false, which ends the callers' loops.
bool readable(int fd, int timeoutMs) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, timeoutMs) == 1;
}

// A socket bound to 127.0.0.1 on a port of the system's choosing.
int bindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Port 0 in the address asks the kernel for a free port, and getsockname reads back the one it
    // chose, in network byte order.
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackServer::LoopbackServer() : listener_(kNone), peer_(kNone) {
    const int fd = bindLoopback(port_);
    ::listen(fd, 4);
    listener_ = static_cast<std::uintptr_t>(fd);
}

LoopbackServer::~LoopbackServer() {
    hangUp();
    ::close(fdOf(listener_));
}

std::string LoopbackServer::url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

bool LoopbackServer::accept(const std::string& greeting) {
    if (!readable(fdOf(listener_), 5000)) return false;
    const int peer = ::accept4(fdOf(listener_), nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return false;
    peer_ = static_cast<std::uintptr_t>(peer);
    return send(greeting);
}

bool LoopbackServer::send(const std::string& bytes) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a partial send counts as failure.
    return ::send(fdOf(peer_), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string LoopbackServer::receive(std::size_t n) {
    std::string got;
    char buffer[4096];
    // Each recv asks for no more than is still missing, so at most n bytes come back. A peer that
    // closes (recv 0) or stays silent for 5 s ends the loop early with fewer.
    while (got.size() < n && readable(fdOf(peer_), 5000)) {
        const ssize_t r = ::recv(fdOf(peer_), buffer, std::min(sizeof buffer, n - got.size()), 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

std::string LoopbackServer::drain(std::chrono::milliseconds quiet) {
    std::string got;
    char buffer[4096];
    while (readable(fdOf(peer_), static_cast<int>(quiet.count()))) {
        const ssize_t r = ::recv(fdOf(peer_), buffer, sizeof buffer, 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

void LoopbackServer::hangUp() {
    if (peer_ != kNone) ::close(fdOf(peer_));
    peer_ = kNone;
}

int closedLoopbackPort() {
    int port = 0;
    ::close(bindLoopback(port));
    return port;
}

}  // namespace testing_support
