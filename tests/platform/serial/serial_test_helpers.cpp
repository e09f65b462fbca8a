/*
 * Helpers for the pseudo-terminal serial tests. A thread's scheduler state is read from /proc to
 * tell when it has blocked. The pty is filled until writes would block. The device's receive count
 * is polled. The two waits poll every millisecond against a steady-clock deadline.
 */
#include "tests/platform/serial/serial_test_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace serial_test {

pid_t currentThreadId() { return ::gettid(); }

namespace {
// Third field of /proc/self/task/<tid>/stat, after the parenthesised name.
char threadState(pid_t threadId) {
    // A thread's name may contain spaces or ')', so the last ')' is used: "812 (w) S 1" gives 'S'
    // at close + 2.
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    // If the thread is gone, the line is empty and '?' is returned, which never matches 'S'.
    if (close == std::string::npos || close + 2 >= line.size()) return '?';
    return line[close + 2];
}
}  // namespace

bool waitUntilSleeping(pid_t threadId, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (threadState(threadId) == 'S') return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

std::size_t fillOutput(const std::string& slavePath) {
    // O_NONBLOCK makes a full pty return EAGAIN instead of blocking this thread.
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::string chunk(4096, 'f');
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        // The kernel moves bytes on to the master's line discipline a moment
        // later, which can free room again: full means full for a while.
        pollfd p{fd, POLLOUT, 0};
        // A poll timeout or a poll error ends the filling; if room comes back, the loop writes
        // again.
        if (::poll(&p, 1, 100) <= 0) break;
    }
    ::close(fd);
    return total;
}

bool waitForQueued(const platform::SerialDevice& device, std::uint32_t n,
                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto queued = device.queued();
        // A failing queued() returns false at once, without waiting out the timeout.
        if (!queued.ok()) return false;
        if (queued.value() >= n) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

}  // namespace serial_test
