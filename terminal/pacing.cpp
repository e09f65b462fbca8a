#include "terminal/pacing.h"

#include <algorithm>

#include "platform/timer/timer_service.h"

std::atomic<std::uint32_t> g_nTimerRes{1};
std::atomic<int> g_bTick{0};
std::atomic<std::uint32_t> g_nTimerId{0};

void TickProc(std::uint32_t) { g_bTick = 1; }

void StopPacingTimer() {
    if (g_nTimerId != 0) platform::TimerService::instance().kill(g_nTimerId);
}

std::uint32_t WorkOutTimerResolution() {
    platform::TimerCaps caps = platform::TimerService::instance().caps();
    return std::min(std::max<std::uint32_t>(caps.minPeriodMs, 1), caps.maxPeriodMs);
}
