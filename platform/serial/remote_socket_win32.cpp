/*
 * Carries out the remote port's socket calls on Windows with WSAPoll, keeping each socket as its
 * integer value and converting it to SOCKET at each call. Winsock is started once per process; a
 * wake is a datagram socket connected to itself on loopback, signalled by sending it a byte.
 * receiveNow and sendNow retry on WSAEINTR and turn WSAEWOULDBLOCK into nullopt. Failures go
 * through socketFailure, which gives a few Winsock errors the errno value of the same meaning.
 */
#include "platform/win32/windows_api.h"
// After <windows.h>, which WIN32_LEAN_AND_MEAN keeps from the old <winsock.h>.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/serial/remote_socket.h"
#include "platform/serial/serial_device.h"

namespace platform::remote_socket {

namespace {

SOCKET native(SocketValue socket) { return static_cast<SOCKET>(socket); }

}  // namespace

Status startWinsock() {
    // The first caller runs WSAStartup; its result stays in `started` and every later caller gets
    // the same Status.
    static std::once_flag once;
    static Status started;
    std::call_once(once, [] {
        WSADATA data{};
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
            started = socketFailure("WSAStartup", error);
    });
    return started;
}

void UniqueSocket::reset(SocketValue socket) {
    // Closes the socket held before taking the new one; reset() with no argument only closes.
    if (valid()) ::closesocket(static_cast<SOCKET>(socket_));
    socket_ = socket;
}

Result<Wake> Wake::make() {
    Wake wake;
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the wake out of child processes.
    wake.socket_.reset(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    const SOCKET s = static_cast<SOCKET>(wake.socket_.get());
    if (!wake.valid()) return socketFailure("wake socket", ::WSAGetLastError());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets bind pick a free port; getsockname reads it back so that connect can aim the
    // socket at itself.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Non-blocking, so a signal on a full buffer does not block and drain's loop ends when nothing
    // is left.
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return socketFailure("wake socket", ::WSAGetLastError());
    return wake;
}

// A full buffer means a byte is already waiting: the wake stays signalled.
void Wake::signal() const {
    // One datagram per signal; several signals queue several, all taken by the next drain.
    const char one = 1;
    ::send(static_cast<SOCKET>(socket_.get()), &one, 1, 0);
}

void Wake::drain() const {
    char bytes[64];
    // Each recv takes one datagram; the loop ends when recv fails with nothing left.
    while (::recv(static_cast<SOCKET>(socket_.get()), bytes, sizeof bytes, 0) > 0) {
    }
}

// The socket is left out of the set when nothing is wanted of it, and a wait
// on nothing at all is a sleep: WSAPoll takes no empty set.
Result<Woken> waitOn(const UniqueSocket& socket, Interest interest, const Wake* wake, int timeout,
                     std::string_view what) {
    // At most two entries; socketAt and wakeAt record where each went, since either may be absent.
    WSAPOLLFD fds[2];
    ULONG count = 0;
    int socketAt = -1, wakeAt = -1;
    if (interest != Interest::None) {
        socketAt = static_cast<int>(count);
        const SHORT events = interest == Interest::Readable ? POLLRDNORM : POLLWRNORM;
        fds[count++] = {native(socket.get()), events, 0};
    }
    if (wake) {
        wakeAt = static_cast<int>(count);
        fds[count++] = {native(wake->get()), POLLRDNORM, 0};
    }
    if (count == 0) {
        ::Sleep(static_cast<DWORD>(std::max(timeout, 0)));
        return Woken{};
    }
    if (::WSAPoll(fds, count, timeout) == SOCKET_ERROR)
        return socketFailure(std::string(what) + ": WSAPoll", ::WSAGetLastError());
    Woken woken;
    // An invalid socket (POLLNVAL) also counts as its end, besides an error or hangup.
    if (socketAt >= 0) woken.ended = (fds[socketAt].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    // Any event on the wake, not only readability, counts as a signal and drains it.
    if (wakeAt >= 0 && fds[wakeAt].revents != 0) {
        woken.wake = true;
        wake->drain();
    }
    return woken;
}

Result<std::optional<std::size_t>> receiveNow(const UniqueSocket& socket, void* buffer,
                                              std::size_t capacity) {
    // recv takes an int length, so the request is capped at 1 << 30 bytes: a 3 GiB buffer asks for
    // 1 GiB.
    const int asked = static_cast<int>(std::min<std::size_t>(capacity, 1 << 30));
    for (;;) {
        const int got = ::recv(native(socket.get()), static_cast<char*>(buffer), asked, 0);
        if (got != SOCKET_ERROR) return std::optional<std::size_t>(static_cast<std::size_t>(got));
        const int error = ::WSAGetLastError();
        if (error == WSAEINTR) continue;
        if (error == WSAEWOULDBLOCK) return std::optional<std::size_t>();
        return socketFailure("receive", error);
    }
}

Result<std::optional<std::size_t>> sendNow(const UniqueSocket& socket, const void* bytes,
                                           std::size_t length, std::string_view url) {
    // The same cap as receiveNow: the caller gets back the count actually sent and offers the rest
    // again.
    const int offered = static_cast<int>(std::min<std::size_t>(length, 1 << 30));
    for (;;) {
        const int sent = ::send(native(socket.get()), static_cast<const char*>(bytes), offered, 0);
        if (sent != SOCKET_ERROR) return std::optional<std::size_t>(static_cast<std::size_t>(sent));
        const int error = ::WSAGetLastError();
        if (error == WSAEINTR) continue;
        if (error == WSAEWOULDBLOCK) return std::optional<std::size_t>();
        // Keeps the message socketFailure builds but gives it kDeviceGone as code, the code Linux
        // reports.
        return Status::failure(kDeviceGone, socketFailure("write " + std::string(url), error).message());
    }
}

// Winsock tells nothing of sent bytes the peer has not yet acknowledged (no
// SIOCOUTQ): the output counts as drained once the stack has taken it all.
Result<bool> allAcknowledged(const UniqueSocket&, std::string_view) { return true; }

Status connectionEnded(std::string_view what) {
    // The message is `what` followed by ": connection ended".
    return Status::failure(kDeviceGone, std::string(what) + ": connection ended");
}

Status startSockets() { return startWinsock(); }

Status socketFailure(std::string_view what, int wsaError) {
    // Codes not listed keep their Winsock number; WSAECONNRESET, for one, becomes ECONNRESET.
    int code = wsaError;
    switch (wsaError) {
        case WSAECONNREFUSED: code = ECONNREFUSED; break;
        case WSAETIMEDOUT: code = ETIMEDOUT; break;
        case WSAEHOSTUNREACH: code = EHOSTUNREACH; break;
        case WSAENETUNREACH: code = ENETUNREACH; break;
        case WSAECONNRESET: code = ECONNRESET; break;
        case WSAECONNABORTED: code = ECONNABORTED; break;
        default: break;
    }
    // The text comes from win32::failure with the Winsock number; only the code is replaced.
    return Status::failure(code, win32::failure(what, static_cast<DWORD>(wsaError)).message());
}

}  // namespace platform::remote_socket
