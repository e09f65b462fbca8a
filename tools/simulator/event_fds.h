// The descriptors the simulator's poll loop waits on besides the master:
// timers, signals and the watch on the port's device node. Each owns its
// descriptor; all are non-blocking, so reading one that has nothing to say
// returns nothing instead of waiting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"
#include "tools/simulator/unique_fd.h"

namespace simulator {

// Nanoseconds on CLOCK_MONOTONIC.
std::int64_t monotonicNowNs();

// A CLOCK_MONOTONIC timerfd; deadlines are absolute, so pacing does not drift
// with the time spent between wake-ups.
class TimerFd {
public:
    static platform::Result<TimerFd> create();
    int fd() const { return fd_.get(); }
    void fireAt(std::int64_t deadlineNs);
    void fireEvery(std::int64_t firstNs, std::int64_t intervalNs);
    void disarm();
    // The expirations since the last call (0 when none).
    std::uint64_t takeExpirations();

private:
    UniqueFd fd_;
};

// SIGINT, SIGTERM and SIGHUP, blocked and delivered as readable data.
class SignalFd {
public:
    static platform::Result<SignalFd> create();
    int fd() const { return fd_.get(); }
    // The pending signal's number, 0 when none.
    int take();

private:
    UniqueFd fd_;
};

// Opens and closes of the port's device node by others, from inotify: the
// kernel reports every open and every last close of an open file, so no
// polling is needed. Descriptors opened before the watch are not seen.
class OpenWatch {
public:
    static platform::Result<OpenWatch> create(const std::string& path);
    int fd() const { return fd_.get(); }
    struct Changes {
        int opened = 0;
        int closed = 0;
    };
    Changes take();

private:
    UniqueFd fd_;
};

}  // namespace simulator
