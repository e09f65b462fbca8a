/*
 * Helpers for tests. SimProcess runs the program at SIM_PATH as a ChildProcess, with
 * TELVARINDO_PORTS set to the given directory. bindingTarget reads a symlink's target. PortFd
 * opens a device path in raw, non-blocking mode and writes or reads it under poll deadlines.
 * readFile returns a file's whole content.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& portsDir)
    : ChildProcess(SIM_PATH, args, {{"TELVARINDO_PORTS", portsDir}}) {}

// An empty string stands for any failure, such as a path that is missing or is not a symlink.
std::string bindingTarget(const std::string& linkPath) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(linkPath, error);
    return error ? std::string() : target.string();
}

PortFd::PortFd(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // Raw mode is set before any I/O, so the terminal neither echoes nor translates the bytes a
    // test exchanges.
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
}

PortFd::~PortFd() { close(); }

void PortFd::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PortFd::writeAll(const std::string& bytes) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("port write failed");
        pollfd p{fd_, POLLOUT, 0};
        // poll waits for room until the 10 s deadline, and a timeout or a poll error throws.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0)
            throw std::runtime_error("port write timed out");
    }
}

std::string PortFd::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::string out;
    // One 64 KiB buffer is reused for every read, and each read asks for no more than is still
    // missing, so at most n bytes are returned.
    std::string buffer(64 * 1024, '\0');
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) break;
        ssize_t got = ::read(fd_, buffer.data(), std::min(buffer.size(), n - out.size()));
        if (got > 0)
            out.append(buffer.data(), static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

// Binary mode keeps the bytes unchanged, and a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testing_support
