// The timer service on Windows: the multimedia clock and timer period.
//
// A thread's timed wait on Windows ends on a tick of the system's timer
// interrupt, every 15.6 ms by default, so without more a 1 ms timer would
// fire 15 ms late. The service thread therefore asks for the finest period
// the multimedia timer offers (timeGetDevCaps; 1 ms on every current
// system) with timeBeginPeriod while it serves, and gives it back with
// timeEndPeriod when the service ends, as the multimedia timers themselves
// do while they are armed.
#include "platform/timer/timer_system.h"

#include "platform/win32/windows_api.h"

namespace platform::timer_system {

// timeGetTime is the multimedia clock: milliseconds since the system
// started, 32 bits, wrapping after 49.7 days like clockMs itself.
std::uint64_t monotonicMs() { return ::timeGetTime(); }

std::uint32_t localMsOfDay() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return ((now.wHour * 60u + now.wMinute) * 60u + now.wSecond) * 1000u + now.wMilliseconds;
}

// min(max(smallest, 1), largest) of the device's periods; 1 when it cannot
// be asked.
std::uint32_t finestPeriodMs() {
    TIMECAPS caps{};
    if (::timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return 1;
    const UINT smallest = caps.wPeriodMin > 1 ? caps.wPeriodMin : 1;
    return smallest < caps.wPeriodMax ? smallest : caps.wPeriodMax;
}

FineWakeUps::FineWakeUps() {
    const std::uint32_t period = finestPeriodMs();
    if (::timeBeginPeriod(period) == TIMERR_NOERROR) periodMs_ = period;
}

FineWakeUps::~FineWakeUps() {
    if (periodMs_ != 0) ::timeEndPeriod(periodMs_);
}

}  // namespace platform::timer_system
