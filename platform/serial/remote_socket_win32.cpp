#include "platform/win32/windows_api.h"
// After <windows.h>, which WIN32_LEAN_AND_MEAN keeps from the old <winsock.h>.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/serial/remote_socket_win32.h"

namespace platform::remote_socket {

Status startWinsock() {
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
    if (valid()) ::closesocket(static_cast<SOCKET>(socket_));
    socket_ = socket;
}

Result<Wake> Wake::make() {
    Wake wake;
    wake.socket_.reset(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    const SOCKET s = static_cast<SOCKET>(wake.socket_.get());
    if (!wake.valid()) return socketFailure("wake socket", ::WSAGetLastError());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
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
    const char one = 1;
    ::send(static_cast<SOCKET>(socket_.get()), &one, 1, 0);
}

void Wake::drain() const {
    char bytes[64];
    while (::recv(static_cast<SOCKET>(socket_.get()), bytes, sizeof bytes, 0) > 0) {
    }
}

Status socketFailure(std::string_view what, int wsaError) {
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
    return Status::failure(code, win32::failure(what, static_cast<DWORD>(wsaError)).message());
}

}  // namespace platform::remote_socket
