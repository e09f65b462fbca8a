/*
 * Wraps a monotonic timerfd, a signalfd and an inotify watch as owning types, each built by a
 * create function that returns an errno-based status on failure. Timer deadlines are absolute
 * CLOCK_MONOTONIC nanoseconds, the same scale that monotonicNowNs returns. The read methods drain
 * non-blocking descriptors and return zero or empty results when nothing is pending.
 */
#include "tools/simulator/event_fds.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>

#include <ctime>

namespace simulator {

using platform::Result;
using platform::Status;

namespace {
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec toTimespec(std::int64_t ns) {
    // For example, 1'500'000'000 ns becomes {1 s, 500'000'000 ns}.
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}
}  // namespace

std::int64_t monotonicNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

Result<TimerFd> TimerFd::create() {
    TimerFd timer;
    timer.fd_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer.fd_.valid()) return Status::fromErrno("timerfd_create");
    return timer;
}

// A zero interval makes the timer one-shot.
void TimerFd::fireAt(std::int64_t deadlineNs) { fireEvery(deadlineNs, 0); }

void TimerFd::fireEvery(std::int64_t firstNs, std::int64_t intervalNs) {
    // A zero it_value would disarm the timer; a deadline at or before now fires at once.
    itimerspec timing{toTimespec(intervalNs), toTimespec(firstNs > 0 ? firstNs : 1)};
    ::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME, &timing, nullptr);
}

void TimerFd::disarm() {
    itimerspec off{};
    ::timerfd_settime(fd_.get(), 0, &off, nullptr);
    // Reading after disarming discards an expiration that already fired, so poll does not report
    // the descriptor readable afterwards.
    takeExpirations();
}

std::uint64_t TimerFd::takeExpirations() {
    std::uint64_t count = 0;
    // Returns 0 on EAGAIN or any error. The count exceeds 1 when the loop fell behind a periodic
    // timer.
    return ::read(fd_.get(), &count, sizeof count) == sizeof count ? count : 0;
}

Result<SignalFd> SignalFd::create() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&set, signal);
    // The signals must be blocked before the signalfd exists, or their default action would still
    // end the process instead of queuing them as data.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return Status::fromErrno("sigprocmask");
    SignalFd signals;
    // Passing -1 creates a new descriptor rather than updating an existing one.
    signals.fd_.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signals.fd_.valid()) return Status::fromErrno("signalfd");
    return signals;
}

int SignalFd::take() {
    signalfd_siginfo info{};
    // Each call takes at most one pending signal, so several signals need several calls.
    if (::read(fd_.get(), &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
}

Result<OpenWatch> OpenWatch::create(const std::string& path) {
    OpenWatch watch;
    watch.fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.fd_.valid()) return Status::fromErrno("inotify_init1");
    // IN_CLOSE covers closes both with and without writing.
    if (::inotify_add_watch(watch.fd(), path.c_str(), IN_OPEN | IN_CLOSE) < 0)
        return Status::fromErrno("inotify_add_watch " + path);
    return watch;
}

OpenWatch::Changes OpenWatch::take() {
    Changes changes;
    // The alignment allows the buffer to be read through inotify_event pointers.
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    // Reads repeat until the non-blocking read returns nothing, so one call drains every queued
    // event.
    while ((got = ::read(fd_.get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++changes.opened;
            if (event->mask & IN_CLOSE) ++changes.closed;
            // Each record is a fixed header followed by len bytes of name, so this steps to the
            // next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changes;
}

}  // namespace simulator
