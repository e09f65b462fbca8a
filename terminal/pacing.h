// Send pacing shared by auto-send and loop send: a one-shot timer whose
// callback only sets the tick flag, and the timer resolution worked out at
// start-up. The flags are atomic words every thread sees at once.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint32_t> g_nTimerRes;
extern std::atomic<int> g_bTick;
extern std::atomic<std::uint32_t> g_nTimerId;

// The pacing timers' callback: the next send is due.
void TickProc(std::uint32_t timerId);
// Cancels the pacing timer armed last, if any (harmless once it has fired).
void StopPacingTimer();
// min(max(smallest period, 1), largest period) of the timer service.
std::uint32_t WorkOutTimerResolution();
