// Winsock pieces of the remote port on Windows (internal to the serial
// room; the calls of its socket door and the wake are in remote_socket.h):
// an owned socket, Winsock's start, and Winsock errors as the layer's
// Status. No <winsock2.h> here: sockets travel as their integer value
// (SOCKET is an unsigned pointer-sized integer), so remote_port_state.h
// stays free of the system's headers.
//
// Why a wake is a socket on Windows: a caller blocked in WSAPoll can be released only
// by one of the sockets it polls. Each wake is a datagram socket on
// 127.0.0.1 connected to itself: signal() sends it one byte, which makes it
// readable until drain() takes what came, as an eventfd on Linux. (Events
// with WSAEventSelect do not fit: a socket has one event and one record of
// network events, taken by whichever thread looks first, while here the
// watcher, a writer, a modem wait and a command may all wait on it at once.)
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/status.h"

namespace platform::remote_socket {

using SocketValue = std::uintptr_t;
inline constexpr SocketValue kNoSocket = ~SocketValue{0};  // INVALID_SOCKET

// Starts Winsock once for the process (it stays started); the failure of
// the first start is kept and given to every caller.
Status startWinsock();

class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(SocketValue socket) : socket_(socket) {}
    ~UniqueSocket() { reset(); }
    UniqueSocket(UniqueSocket&& other) noexcept : socket_(other.release()) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;

    SocketValue get() const { return socket_; }
    bool valid() const { return socket_ != kNoSocket; }
    SocketValue release() { return std::exchange(socket_, kNoSocket); }
    void reset(SocketValue socket = kNoSocket);

private:
    SocketValue socket_ = kNoSocket;
};

// The Winsock error as a Status: "what: the system's message (error N)".
// The errors a caller tells apart (refused, timed out, unreachable, reset)
// carry the errno value of the same meaning as their code, as on Linux.
Status socketFailure(std::string_view what, int wsaError);

}  // namespace platform::remote_socket
