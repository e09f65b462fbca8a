// Send pacing shared by auto-send and loop send.
//
// How it works: a sender thread watches the tick flag g_bTick. When it is
// set, the sender sends, clears it and arms a one-shot timer whose callback
// (TickProc) sets it again once the interval has passed; the next send is so
// due one interval after the previous one was written. While nothing is due
// the sender waits (WaitForTick); a tick or the end of its run wakes it at
// once.
//
// One sender at a time owns the pacing. BeginPacingRun gives it to a new run
// (its number, never 0) and ends the one before. Arming a run's timer and
// clearing its tick happen only while that run is the current one, under
// one lock with every change of run: a stopped or superseded sender can
// neither leave a timer pending nor clear the tick of the run after it.
// At most one pacing timer is pending at any time.
//
// Threads: every function from any thread. TickProc runs on the timer
// service's thread.
#pragma once

#include <atomic>
#include <cstdint>

// The finest resolution of the timer service, worked out at start-up; also
// the shortest auto-send interval.
extern std::atomic<std::uint32_t> g_nTimerRes;
// 1: the next send is due.
extern std::atomic<int> g_bTick;
// The pacing timer armed last; 0 before the first and when arming failed.
// Killing a timer that has fired does nothing, so it is not cleared.
extern std::atomic<std::uint32_t> g_nTimerId;

// The pacing timers' callback: the next send is due (wakes the sender).
void TickProc(std::uint32_t timerId);
// Sets the tick as TickProc does: for a starter whose first send is due at
// once. Whoever sets the tick goes through one of the two, so that a
// waiting sender wakes.
void RaiseTick();
// min(max(smallest period, 1), largest period) of the timer service.
std::uint32_t WorkOutTimerResolution();

// Ends the run holding the pacing, if any, and makes a new run current; the
// tick is left clear. Gives the new run's number.
std::uint32_t BeginPacingRun();
// When run is current: kills its pending timer, clears the tick and leaves
// no run current. True when it was current.
bool EndPacingRun(std::uint32_t run);
// Ends whichever run holds the pacing (teardown): no timer stays pending.
void EndPacing();
bool IsPacingRun(std::uint32_t run);
// When run is current: kills its pending timer, if any, and arms a new one
// of delayMs; the tick is left as it is. False when run is not current
// (nothing armed).
bool ArmPacingTimer(std::uint32_t run, std::uint32_t delayMs);
// After a send: clears the tick, then arms the timer of the next one (a
// timer that fires at once is not lost). False when run is not current.
bool RearmPacing(std::uint32_t run, std::uint32_t delayMs);
// Waits until the tick is set, run is no longer current, or maxMs has
// passed; returns at once when the tick is already set.
void WaitForTick(std::uint32_t run, std::uint32_t maxMs);
// Sleeps ms, less when run ends meanwhile (a due send held back).
void PauseSender(std::uint32_t run, std::uint32_t ms);
