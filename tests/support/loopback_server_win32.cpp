#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "tests/support/loopback_server.h"

namespace testing_support {

namespace {

SOCKET native(std::uintptr_t socket) { return static_cast<SOCKET>(socket); }

// call_once runs WSAStartup a single time, even when several threads create servers at once; the
// socket calls here need it to have run first.
void startWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// WSAPoll with POLLRDNORM waits for readable data, or for a pending connection on the listener. It
// is true only when the one socket is ready.
bool readable(SOCKET socket, int timeoutMs) {
    WSAPOLLFD waiting{socket, POLLRDNORM, 0};
    return ::WSAPoll(&waiting, 1, timeoutMs) == 1;
}

// A socket bound to 127.0.0.1 on a port of the system's choosing.
SOCKET bindLoopback(int& port) {
    startWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

}  // namespace

LoopbackServer::LoopbackServer() : listener_(INVALID_SOCKET), peer_(INVALID_SOCKET) {
    const SOCKET socket = bindLoopback(port_);
    ::listen(socket, 4);
    listener_ = socket;
}

LoopbackServer::~LoopbackServer() {
    hangUp();
    ::closesocket(native(listener_));
}

std::string LoopbackServer::url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

bool LoopbackServer::accept(const std::string& greeting) {
    if (!readable(native(listener_), 5000)) return false;
    const SOCKET peer = ::accept(native(listener_), nullptr, nullptr);
    if (peer == INVALID_SOCKET) return false;
    peer_ = peer;
    return send(greeting);
}

bool LoopbackServer::send(const std::string& bytes) {
    std::size_t sent = 0;
    // Loops because a Winsock send may take only part of the buffer. Any error or zero result
    // gives false, with some bytes possibly already sent.
    while (sent < bytes.size()) {
        const int n = ::send(native(peer_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string LoopbackServer::receive(std::size_t n) {
    std::string got;
    char buffer[4096];
    while (got.size() < n && readable(native(peer_), 5000)) {
        // The requested length is at most 4096, so it fits the int that Winsock recv takes.
        const int r = ::recv(native(peer_), buffer, static_cast<int>(std::min(sizeof buffer, n - got.size())), 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

std::string LoopbackServer::drain(std::chrono::milliseconds quiet) {
    std::string got;
    char buffer[4096];
    // Reads go on while data keeps arriving within quiet of the last read. For example, with 300
    // ms and bytes at 0 and 200 ms, both are taken, and the call returns about 300 ms after the
    // second.
    while (readable(native(peer_), static_cast<int>(quiet.count()))) {
        const int r = ::recv(native(peer_), buffer, sizeof buffer, 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

void LoopbackServer::hangUp() {
    if (peer_ != INVALID_SOCKET) ::closesocket(native(peer_));
    peer_ = INVALID_SOCKET;
}

// Binding without listening holds the port only until closesocket, after which any later bind may
// take it again.
int closedLoopbackPort() {
    int port = 0;
    ::closesocket(bindLoopback(port));
    return port;
}

}  // namespace testing_support
