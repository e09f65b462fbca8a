// The remote port's door to its socket (internal to the serial room): the
// few calls remote_port_shared.cpp makes on the connection and its wakes, so
// that the port's loops are written once. Each system has its own side:
// remote_socket_linux.* (poll, eventfds) and remote_socket_win32.* (WSAPoll,
// datagram wakes). Every call but waitOn returns at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/status.h"
#ifdef _WIN32
#include "platform/serial/remote_socket_win32.h"
#else
#include "platform/serial/remote_socket_linux.h"
#endif

namespace platform::remote_socket {

// What a blocked call waits on beside its socket so that another thread
// can release it: signal() makes it ready until drain() (an eventfd on
// Linux, a datagram socket on Windows).
class Wake {
public:
    static Result<Wake> make();
    SocketValue get() const { return socket_.get(); }
    bool valid() const { return socket_.valid(); }
    void signal() const;
    void drain() const;

private:
    UniqueSocket socket_;
};

// What a wait watches the socket for. None still waits on the wake and the
// timeout: a full inbox waits for its reader, not for the socket.
enum class Interest { None, Readable, Writable };

// What a wait saw: the socket's end or an error, and whether the wake was
// signalled (it is drained then).
struct Woken {
    bool ended = false;
    bool wake = false;
};

// Waits until the socket shows `interest` (or its end), `wake` (may be null)
// is signalled or `timeout` ms pass (-1: no limit). A signal that cuts the
// wait short is no failure: it returns as a quiet wake-up. Failures name
// `what`.
Result<Woken> waitOn(const UniqueSocket& socket, Interest interest, const Wake* wake, int timeout,
                     std::string_view what);

// Takes up to `capacity` bytes the socket holds: their count (0: the server
// closed the connection), nullopt when none are waiting, or the failure,
// whose message tells why the connection is over.
Result<std::optional<std::size_t>> receiveNow(const UniqueSocket& socket, void* buffer,
                                              std::size_t capacity);

// Hands the socket what it takes of `length` bytes: their count, nullopt
// when it takes none now, or the failure (kDeviceGone, "write <url>: ...").
Result<std::optional<std::size_t>> sendNow(const UniqueSocket& socket, const void* bytes,
                                           std::size_t length, std::string_view url);

// Whether the peer has acknowledged every byte the socket has sent.
Result<bool> allAcknowledged(const UniqueSocket& socket, std::string_view url);

// The failure of a write whose socket reported its end (kDeviceGone).
Status connectionEnded(std::string_view what);

// Readies the system's sockets before the first connection.
Status startSockets();

}  // namespace platform::remote_socket
