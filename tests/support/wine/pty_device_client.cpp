/*
 * Drives the Linux pty_device helper from a Windows test under Wine. The single PtyDevices starts
 * the program named by TELVARINDO_PTY_DEVICE and hands it a loopback TCP port to connect back on.
 * After that, ask sends one command line and reads one reply line. Each public method formats a
 * command, hex-encodes bytes both ways and turns the reply into a value, giving an empty string,
 * false or 0 on an error reply. A setup failure is kept in failure_, and while available() is
 * false every ask answers "error " followed by that text.
 */
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/wine/pty_device_client.h"

namespace testing_support {

namespace {

// Each byte becomes two uppercase digits, high nibble first: byte 0x0A gives "0A". This is the
// form the helper's fromHex reads.
std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Reads digits two at a time, so a trailing odd digit is dropped: "0A1" gives the single byte
// 0x0A.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A listening socket on 127.0.0.1 with a port of the system's choosing.
SOCKET listenOnLoopback(int& port) {
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // sin_port stays 0 from the zero initialization, so bind picks a free port, which getsockname
    // writes back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Any failed step closes the socket and returns INVALID_SOCKET, leaving port unchanged.
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener != INVALID_SOCKET) ::closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

// The function-local static builds the helper connection once, on first use, and it lasts until
// the program ends.
PtyDevices& PtyDevices::instance() {
    static PtyDevices devices;
    return devices;
}

PtyDevices::PtyDevices() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        failure_ = "WSAStartup failed";
        return;
    }
    const char* program = std::getenv("TELVARINDO_PTY_DEVICE");
    if (program == nullptr || *program == '\0') {
        failure_ = "TELVARINDO_PTY_DEVICE is not set (run the tests through ctest)";
        return;
    }
    int port = 0;
    SOCKET listener = listenOnLoopback(port);
    if (listener == INVALID_SOCKET) {
        failure_ = "no listening socket";
        return;
    }
    // Wine runs a Linux program named by its Linux path as it is.
    std::string commandLine = std::string(program) + " " + std::to_string(port);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The child is started before the accept, so the listener must already exist when it connects.
    if (!::CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        failure_ = "cannot start " + std::string(program) + ": error " + std::to_string(::GetLastError());
        ::closesocket(listener);
        return;
    }
    // The process handle is kept so the destructor can wait for the helper to exit; the thread
    // handle is not needed.
    process_ = process.hProcess;
    ::CloseHandle(process.hThread);
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait{10, 0};
    // Waits at most 10 seconds for the helper's connection; any result other than one ready socket
    // counts as failure.
    if (::select(0, &ready, nullptr, nullptr, &wait) != 1) {
        failure_ = std::string(program) + " did not connect";
        ::closesocket(listener);
        return;
    }
    // Only one connection is expected, so the listener is closed right after it.
    connection_ = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    if (connection_ == INVALID_SOCKET) failure_ = "accept failed";
}

// On "quit" the helper releases every terminal and exits; the wait gives it up to 5 seconds.
PtyDevices::~PtyDevices() {
    if (available()) {
        ask("quit");
        ::closesocket(static_cast<SOCKET>(connection_));
    }
    if (process_ != nullptr) {
        ::WaitForSingleObject(process_, 5000);
        ::CloseHandle(process_);
    }
}

// turn_ keeps each request paired with its own reply across threads. pending_ holds any bytes
// after the first newline for the next call.
std::string PtyDevices::ask(const std::string& line) {
    if (!available()) return "error " + failure_;
    std::scoped_lock turn(turn_);
    const SOCKET s = static_cast<SOCKET>(connection_);
    const std::string request = line + "\n";
    if (::send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
        return "error send";
    // The helper answers nothing to "quit", so reading would block.
    if (line == "quit") return "";
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string reply = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return reply;
        }
        char buffer[65536];
        const int n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) return "error connection lost";
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// "ok /dev/pts/3" gives "/dev/pts/3"; an error reply gives "".
std::string PtyDevices::bind(int number) {
    const std::string reply = ask("bind " + std::to_string(number));
    return reply.rfind("ok ", 0) == 0 ? reply.substr(3) : std::string();
}

bool PtyDevices::send(int number, const std::string& bytes) {
    return ask("send " + std::to_string(number) + " " + toHex(bytes)) == "ok";
}

// "data 4142" gives "AB", which may be shorter than count if the time ran out.
std::string PtyDevices::receive(int number, std::size_t count, std::chrono::milliseconds timeout) {
    const std::string reply = ask("recv " + std::to_string(number) + " " + std::to_string(count) + " " +
                                  std::to_string(timeout.count()));
    return reply.rfind("data ", 0) == 0 ? fromHex(reply.substr(5)) : std::string();
}

// "ok 12" gives 12, the count the master took; an error reply gives 0.
std::size_t PtyDevices::sendSome(int number, const std::string& bytes) {
    const std::string reply = ask("put " + std::to_string(number) + " " + toHex(bytes));
    return reply.rfind("ok ", 0) == 0 ? std::stoul(reply.substr(3)) : 0;
}

std::string PtyDevices::receiveSome(int number, std::size_t most, std::chrono::milliseconds timeout) {
    const std::string reply = ask("take " + std::to_string(number) + " " + std::to_string(most) + " " +
                                  std::to_string(timeout.count()));
    return reply.rfind("data ", 0) == 0 ? fromHex(reply.substr(5)) : std::string();
}

// The helper answers "ok" even for a port it never bound.
bool PtyDevices::unlink(int number) { return ask("unlink " + std::to_string(number)) == "ok"; }

// The filled byte count in "ok BYTES" is dropped.
bool PtyDevices::fill(int number) { return ask("fill " + std::to_string(number)).rfind("ok ", 0) == 0; }

bool PtyDevices::pull(int number) { return ask("pull " + std::to_string(number)) == "ok"; }

bool PtyDevices::guardMachinePorts() { return ask("guard").rfind("ok ", 0) == 0; }

}  // namespace testing_support
