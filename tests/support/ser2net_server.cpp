/*
 * Runs ser2net for a single test. The constructor picks a free loopback port, writes a YAML file
 * joining that port to the PtyPair's slave, starts the program as a ChildProcess and polls until
 * it accepts TCP connections. If it exits first, or 10 s pass, its stderr is kept in error_. kill
 * and the destructor end it with SIGKILL.
 */
#include "tests/support/ser2net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace testing_support {

namespace {

constexpr const char* kProgram = "/usr/sbin/ser2net";

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A successful connect proves that ser2net is listening; the probe connection is closed at once.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

bool ser2netInstalled() { return ::access(kProgram, X_OK) == 0; }

// Binding port 0 lets the kernel pick a free port, which is then read back. The result is 0 when
// socket, bind or getsockname fails. The port is released on close, so another bind could take it
// before ser2net does.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

Ser2netServer::Ser2netServer(Mode mode) : mode_(mode) {
    port_ = freeLoopbackPort();
    const std::string accepter = mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    // "local": the pseudo-terminal has no modem lines for ser2net to follow.
    dir_.write("ser2net.yaml",
               "%YAML 1.1\n---\n"
               "connection: &line\n"
               "  accepter: " + accepter + ",127.0.0.1," + std::to_string(port_) + "\n"
               "  connector: serialdev," + line_.slavePath() + ",9600n81,local\n");
    // -n: stay in the foreground; -d: no syslog, messages on stderr; -P: its
    // pid file here, not in /run.
    process_ = std::make_unique<ChildProcess>(
        kProgram, std::vector<std::string>{"-n", "-d", "-c", dir_.file("ser2net.yaml"), "-P",
                                           dir_.file("ser2net.pid")});
    // Each round tries a connect, then waits up to 20 ms for the process to end. This both paces
    // the loop and stops it early when ser2net has died.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(port_)) {
            started_ = true;
            return;
        }
        if (process_->waitEnded(std::chrono::milliseconds(20))) break;
    }
    error_ = "ser2net did not come up: " + process_->stderrText();
}

Ser2netServer::~Ser2netServer() { kill(); }

std::string Ser2netServer::url() const {
    return std::string(mode_ == Mode::Rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" +
           std::to_string(port_);
}

void Ser2netServer::kill() {
    if (!process_) return;
    // Waiting up to 5 s lets the killed process end before process_ is released.
    process_->sendSignal(SIGKILL);
    process_->waitEnded(std::chrono::seconds(5));
    process_.reset();
}

}  // namespace testing_support
