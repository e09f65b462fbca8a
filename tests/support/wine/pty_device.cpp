// The device side of the Windows tests' COM ports (a Linux program).
//
// A Windows test under Wine starts it (CreateProcess runs a Linux program
// as it is) with the TCP port it listens on at 127.0.0.1, and drives it with
// one line per command, one line per answer:
//   bind N          a new pseudo-terminal, raw, linked as
//                   $WINEPREFIX/dosdevices/comN, which Wine opens as COMN
//                   -> "ok /dev/pts/M"
//   send N HEX      the bytes go to the port as received data -> "ok"
//   recv N COUNT MS reads what the port sent, until COUNT bytes or MS ms
//                   -> "data HEX" (maybe fewer bytes)
//   put N HEX       writes what the master takes now, without waiting
//                   -> "ok COUNT"
//   take N MAX MS   waits up to MS ms for the port to send, then reads what
//                   is there (at most MAX bytes) -> "data HEX"
//   fill N          the device stops taking bytes: the terminal's output
//                   is filled through a second handle of our own until it
//                   takes nothing more for 300 ms -> "ok BYTES"
//   pull N          the device goes away: the master is closed and the
//                   link removed -> "ok"
//   unlink N        removes COMn's link; the terminal stays -> "ok"
//   guard           removes the prefix's COM links to the machine's own
//                   serial ports (/dev/ttyS*; Wine's mount manager makes
//                   them at a session's start), so that a program listing
//                   every COM port can never open one -> "ok REMOVED"
//   quit
// Errors answer "error TEXT". The master is read only on recv, so a port
// whose device is not read fills up and its writes block.
//
// Each terminal is held as the controlling terminal of a small child of our
// own (a session of its own): otherwise a Wine process that opens it could
// make it its own, and a pull would hang up (SIGHUP) wineserver.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Terminal {
    int master = -1;
    pid_t holder = -1;
    std::string link;
};

std::map<int, Terminal> g_terminals;

std::string dosDevices() {
    const char* prefix = std::getenv("WINEPREFIX");
    return std::string(prefix ? prefix : "") + "/dosdevices";
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A child that makes the terminal its controlling terminal and waits; the
// hang-up of a pull (or our own end) ends it. Returns once the child holds
// it: wineserver is a session leader without a terminal, and the first to
// open the terminal after bind answers would otherwise be Wine.
pid_t holdAsControllingTerminal(const std::string& slave) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);  // no O_NOCTTY: it becomes ours
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(1);
        if (::write(ready[1], "1", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    const bool holding = child > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    if (!holding && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void release(Terminal& terminal) {
    if (!terminal.link.empty()) ::unlink(terminal.link.c_str());
    if (terminal.master >= 0) ::close(terminal.master);
    if (terminal.holder > 0) {
        ::kill(terminal.holder, SIGKILL);
        ::waitpid(terminal.holder, nullptr, 0);
    }
    terminal = Terminal{};
}

std::string bind(int number) {
    if (g_terminals.count(number)) release(g_terminals[number]);
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0)
        return "error posix_openpt";
    const std::string slave = ::ptsname(terminal.master);
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0) return "error open " + slave;
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    ::fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    terminal.holder = holdAsControllingTerminal(slave);
    ::close(fd);
    if (terminal.holder < 0) return "error no controlling terminal for " + slave;
    terminal.link = dosDevices() + "/com" + std::to_string(number);
    ::unlink(terminal.link.c_str());
    if (::symlink(slave.c_str(), terminal.link.c_str()) != 0) return "error symlink " + terminal.link;
    g_terminals[number] = terminal;
    return "ok " + slave;
}

std::string guard() {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dosDevices(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("com", 0) != 0 || !entry.is_symlink(ignored)) continue;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.rfind("/dev/ttyS", 0) != 0) continue;
        if (::unlink(entry.path().c_str()) != 0) return "error unlink " + entry.path().string();
        ++removed;
    }
    return "ok " + std::to_string(removed);
}

std::string send(int number, const std::string& hex) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "error no COM" + std::to_string(number);
    const std::string bytes = fromHex(hex);
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(found->second.master, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else ::usleep(1000);
    }
    return done == bytes.size() ? "ok" : "error short write";
}

std::string receive(int number, std::size_t count, int ms) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "error no COM" + std::to_string(number);
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd in{found->second.master, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(found->second.master, buffer,
                                 std::min(sizeof buffer, count - bytes.size()));
        if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EAGAIN) break;
    }
    return "data " + toHex(bytes);
}

std::string put(int number, const std::string& hex) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "error no COM" + std::to_string(number);
    const std::string bytes = fromHex(hex);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(found->second.master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return "ok " + std::to_string(done);
}

std::string take(int number, std::size_t most, int ms) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "error no COM" + std::to_string(number);
    std::string bytes;
    pollfd in{found->second.master, POLLIN, 0};
    if (::poll(&in, 1, ms) <= 0) return "data ";
    char buffer[4096];
    while (bytes.size() < most) {
        const ssize_t n = ::read(found->second.master, buffer, std::min(sizeof buffer, most - bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return "data " + toHex(bytes);
}

std::string unlinkPort(int number) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "ok";
    if (!found->second.link.empty()) ::unlink(found->second.link.c_str());
    found->second.link.clear();
    return "ok";
}

// The kernel keeps moving bytes from the terminal's buffer to the master's
// for a moment after it first refuses more, so the filling goes on until
// nothing has been taken for a while.
std::string fill(int number) {
    auto found = g_terminals.find(number);
    if (found == g_terminals.end()) return "error no COM" + std::to_string(number);
    const std::string slave = ::ptsname(found->second.master);
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return "error open " + slave;
    const std::string chunk(4096, 'f');
    std::size_t total = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto lastTaken = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastTaken < std::chrono::milliseconds(300)) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::close(fd);
            return "error " + slave + " never filled up";
        }
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            lastTaken = std::chrono::steady_clock::now();
        } else {
            ::usleep(10000);
        }
    }
    ::close(fd);
    return "ok " + std::to_string(total);
}

std::string answer(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    int number = 0;
    words >> command >> number;
    if (command == "bind") return bind(number);
    if (command == "send") {
        std::string hex;
        words >> hex;
        return send(number, hex);
    }
    if (command == "recv") {
        std::size_t count = 0;
        int ms = 0;
        words >> count >> ms;
        return receive(number, count, ms);
    }
    if (command == "put") {
        std::string hex;
        words >> hex;
        return put(number, hex);
    }
    if (command == "take") {
        std::size_t most = 0;
        int ms = 0;
        words >> most >> ms;
        return take(number, most, ms);
    }
    if (command == "unlink") return unlinkPort(number);
    if (command == "fill") return fill(number);
    if (command == "guard") return guard();
    if (command == "pull") {
        if (g_terminals.count(number)) release(g_terminals[number]);
        g_terminals.erase(number);
        return "ok";
    }
    return "error unknown command " + command;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pty_device TCP-PORT\n", stderr);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    const int connection = connectTo(std::atoi(argv[1]));
    if (connection < 0) {
        std::perror("pty_device: connect");
        return 1;
    }
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "quit") pending = "\x04";
            if (pending == "\x04") break;
            const std::string reply = answer(line) + "\n";
            if (::write(connection, reply.data(), reply.size()) < 0) break;
        }
        if (pending == "\x04") break;
    }
    for (auto& [number, terminal] : g_terminals) release(terminal);
    return 0;
}
