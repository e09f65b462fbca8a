/*
 * Makes a pseudo-terminal with posix_openpt and keeps its non-blocking master as the test's end of
 * the line. The slave is set to raw mode once, by opening and closing it, and its path is left for
 * the code under test. writeAll, readExactly and readAvailable work on the master with poll and
 * deadlines, and closeMaster closes it.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {
// Milliseconds left until the deadline, clamped at 0 so that poll never receives a negative
// timeout, which would mean waiting forever.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}
}  // namespace

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    slavePath_ = name;
    // Raw mode on the slave so that nothing is echoed or translated even
    // before the code under test configures it.
    rawSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // If the slave cannot be opened, the pair still works, only without raw mode set in advance.
    if (rawSlave_ >= 0) {
        termios t{};
        ::tcgetattr(rawSlave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(rawSlave_, TCSANOW, &t);
        ::close(rawSlave_);
        rawSlave_ = -1;
    }
}

PtyPair::~PtyPair() { closeMaster(); }

void PtyPair::closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPair::writeAll(const std::string& bytes) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN (the master's buffer is full for now) and EINTR lead to a retry; any other error
        // throws.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("pty master write failed");
        // The deadline holds even when poll keeps calling the master
        // writable while writes find no room (it judges by another buffer).
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("pty master write timed out");
        pollfd p{master_, POLLOUT, 0};
        // Waits at most 1 ms for POLLOUT. When poll calls the master writable although the last
        // write took nothing, a 200 µs sleep keeps the loop from spinning while it waits for room.
        if (::poll(&p, 1, std::min(remainingMs(deadline), 1)) > 0 && n <= 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::size_t PtyPair::writeSome(const char* bytes, std::size_t size) {
    const ssize_t n = ::write(master_, bytes, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string PtyPair::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        pollfd p{master_, POLLIN, 0};
        // A poll timeout or error returns what has come so far, which is fewer than n bytes.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) break;
        std::size_t want = std::min(sizeof buf, n - out.size());
        ssize_t got = ::read(master_, buf, want);
        // A result of 0 means end of file on the master. EAGAIN or EINTR simply poll again.
        if (got > 0) out.append(buf, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return out;
}

std::string PtyPair::readAvailable(std::chrono::milliseconds timeout) {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    // Only this first wait has a timeout. After it, reads drain the non-blocking master until it
    // reports EAGAIN or an error, so one burst comes back together.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return out;
    for (;;) {
        ssize_t got = ::read(master_, buf, sizeof buf);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

}  // namespace testing_support
