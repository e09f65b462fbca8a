// The millisecond clock and the one-shot timer service.
//
// How it works: clockMs reads the system's monotonic clock (Linux:
// CLOCK_MONOTONIC; Windows: the multimedia clock, timeGetTime) as
// milliseconds in an unsigned 32-bit word that wraps after about 49.7 days;
// callers take differences in unsigned arithmetic. The timer service keeps
// its pending timers in a queue ordered by due time, served by one thread of
// its own that sleeps on a condition variable until the earliest is due (no
// busy waiting). While it serves, that thread asks the system for its finest
// wake-up precision (Windows: timeBeginPeriod with the multimedia timer's
// finest period), so a 1 ms timer fires about 1 ms after it was armed.
//
// Threads: every call may come from any thread. Callbacks run on the
// service's thread, one at a time; a callback may start or kill timers.
// Killing a timer that has fired or been killed does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

std::uint32_t clockMs();
// Tests: while a value is held, clockMs returns it (times that must be
// exact, such as a pause of exactly some milliseconds). The timer service
// keeps its own clock. Any thread.
void holdClockMs(std::uint32_t value);
void releaseClockMs();

// The local clock time of day in milliseconds since midnight (0 ..
// 86'399'999), as the user's clock shows it (time zone and summer time
// applied). Tests hold it as clockMs is held. Any thread.
std::uint32_t localMsOfDay();
void holdLocalMsOfDay(std::uint32_t value);
void releaseLocalMsOfDay();

struct TimerCaps {
    std::uint32_t minPeriodMs;  // the finest period the system offers: 1 where it can
    std::uint32_t maxPeriodMs;  // the longest delay a timer accepts: any 32-bit one
};

class TimerService {
public:
    using Callback = std::function<void(std::uint32_t timerId)>;

    TimerService();
    ~TimerService();  // no callback runs after it returns
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // The process's one service, started on first use.
    static TimerService& instance();

    TimerCaps caps() const;
    // Arms a one-shot timer: callback runs once, delayMs from now, within
    // about resolutionMs. Any 32-bit delay is accepted (up to about 49.7
    // days). Returns its identifier (never 0), or 0 when refused: an empty
    // callback, or a service that is being destroyed.
    std::uint32_t startOneShot(std::uint32_t delayMs, std::uint32_t resolutionMs,
                               Callback callback);
    // Arms a periodic timer: callback runs every periodMs (1 or more; 0 is
    // refused) until the timer is killed, the first time periodMs from now.
    // The ticks keep to their schedule (a late callback does not shift the
    // next ones); ticks missed while a callback ran too long are skipped,
    // not made up in a burst.
    std::uint32_t startPeriodic(std::uint32_t periodMs, std::uint32_t resolutionMs,
                                Callback callback);
    // Cancels a pending timer; a periodic one is also stopped while its
    // callback runs. Returns true when it was pending (armed, callback not
    // running). When its callback is running at the time of the call on
    // another thread, waits for it to finish.
    bool kill(std::uint32_t timerId);
    // How many timers are armed and have neither fired nor been killed.
    std::size_t pendingCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
