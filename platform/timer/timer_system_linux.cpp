// The timer service on Linux: CLOCK_MONOTONIC, and the least timer slack for
// the service thread.
#include <sys/prctl.h>
#include <time.h>

#include "platform/timer/timer_system.h"

namespace platform::timer_system {

std::uint64_t monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// localtime_r applies the zone and summer time the user's system is set to.
std::uint32_t localMsOfDay() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return static_cast<std::uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) *
               1000u +
           static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}

// A condition-variable wait ends at its deadline to the microsecond.
std::uint32_t finestPeriodMs() { return 1; }

// Linux lets a sleeping thread wake up to 50 us late by default (timer
// slack, to batch wake-ups); the smallest slack halves the lateness of our
// timers (bench_timer, 1 ms timers: median about 115 us -> 50 us). The slack
// belongs to the thread and goes with it, so nothing is given back.
FineWakeUps::FineWakeUps() { ::prctl(PR_SET_TIMERSLACK, 1UL); }
FineWakeUps::~FineWakeUps() = default;

}  // namespace platform::timer_system
