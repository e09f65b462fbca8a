/*
 * The Winsock counterpart of the Linux connect: connectTcp starts Winsock, resolves the host
 * within the deadline and tries each address in turn. tryAddress switches its socket to
 * non-blocking with FIONBIO, starts connect and waits in select for the time left. A socket that
 * becomes writable and has SO_ERROR 0 is connected. Failures carry the Winsock error through
 * socketFailure, or ETIMEDOUT with a message of its own.
 */
#include "platform/win32/windows_api.h"
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>

#include "platform/serial/remote_connect_win32.h"
#include "platform/serial/remote_lookup.h"

namespace platform::remote_connect {

namespace {

using Clock = std::chrono::steady_clock;
using remote_socket::socketFailure;
using remote_socket::UniqueSocket;

// Rounds up like the Linux version, but needs no int cap because select takes seconds and
// microseconds.
long long millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::max<long long>(left, 0);
}

// One address: a non-blocking connect waited for in select, which (unlike
// WSAPoll on older Windows) reports a refused connect.
Result<UniqueSocket> tryAddress(const addrinfo& address, Clock::time_point deadline,
                                const std::string& what) {
    UniqueSocket socket(::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                     nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.valid()) return socketFailure(what + ": socket", ::WSAGetLastError());
    const SOCKET s = static_cast<SOCKET>(socket.get());
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return socketFailure(what + ": socket", ::WSAGetLastError());
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        // WSAEWOULDBLOCK means the connect is in progress; any other error fails this address.
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) return socketFailure(what, error);
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        const long long ms = millisecondsUntil(deadline);
        // Example: 2500 ms left gives 2 s and 500000 microseconds.
        timeval timeout{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
        // Winsock ignores the first argument; a failed connect shows up in the failed set rather
        // than in the writable set.
        const int ready = ::select(0, nullptr, &writable, &failed, &timeout);
        if (ready == 0) return Status::failure(ETIMEDOUT, what + ": connection timed out");
        if (ready < 0) return socketFailure(what, ::WSAGetLastError());
        int error = 0;
        int length = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
            return socketFailure(what, ::WSAGetLastError());
        if (error != 0) return socketFailure(what, error);
        // SO_ERROR read 0 but the socket was not writable, so it can only be in the failed set,
        // which is reported as a refused connect.
        if (!FD_ISSET(s, &writable)) return socketFailure(what, WSAECONNREFUSED);
    }
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return socket;
}

}  // namespace

Result<UniqueSocket> connectTcp(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
    const std::string what = "connect " + host + " port " + std::to_string(port);
    // Winsock has to be started before resolve can call getaddrinfo; a failure to start is
    // returned as is.
    if (Status started = remote_socket::startWinsock(); !started) return started;
    Result<AddrList> addresses = resolve(host, port, deadline, what);
    if (!addresses) return addresses.status();
    // Returned when resolve gives no addresses at all.
    Status last = Status::failure(EHOSTUNREACH, what + ": no address to try");
    for (const addrinfo* a = addresses.value().get(); a != nullptr; a = a->ai_next) {
        // Checked before each address, so a deadline spent on earlier addresses stops the loop.
        if (millisecondsUntil(deadline) == 0) return Status::failure(ETIMEDOUT, what + ": connection timed out");
        Result<UniqueSocket> connected = tryAddress(*a, deadline, what);
        if (connected) return connected;
        last = connected.status();
    }
    return last;
}

}  // namespace platform::remote_connect
