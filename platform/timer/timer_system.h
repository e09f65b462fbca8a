// What the timer service asks of the operating system (internal to the
// timer room; one file per system: timer_system_linux.cpp, _win32.cpp).
#pragma once

#include <cstdint>

namespace platform::timer_system {

// The system's monotonic millisecond clock (clockMs keeps its low 32 bits).
std::uint64_t monotonicMs();

// The local time of day in milliseconds since midnight.
std::uint32_t localMsOfDay();

// The finest period, in ms, the system's timers offer (1 where it can).
std::uint32_t finestPeriodMs();

// Held by the service thread while it serves: asks the system to wake
// sleeping threads as precisely as it can, and gives that back at the end.
class FineWakeUps {
public:
    FineWakeUps();
    ~FineWakeUps();
    FineWakeUps(const FineWakeUps&) = delete;
    FineWakeUps& operator=(const FineWakeUps&) = delete;

private:
    std::uint32_t periodMs_ = 0;  // what was asked of the system, 0 for nothing
};

}  // namespace platform::timer_system
