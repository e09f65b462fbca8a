// Lock order: runLock before tickLock. TickProc takes only tickLock, so a
// kill made under runLock, which may wait for a running TickProc, cannot
// wait for itself.
#include "terminal/pacing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/timer/timer_service.h"

// Starts at 1 so that timers armed before WorkOutTimerResolution runs still get a valid
// resolution.
std::atomic<std::uint32_t> g_nTimerRes{1};
std::atomic<int> g_bTick{0};
std::atomic<std::uint32_t> g_nTimerId{0};

namespace {

struct Pacing {
    std::mutex runLock;  // changes of run, and the timer armed for the current one
    std::uint32_t lastRun = 0;
    // Atomic because IsPacingRun and the waiters' predicates read it without runLock. It is
    // written only under runLock.
    std::atomic<std::uint32_t> currentRun{0};  // 0: none

    std::mutex tickLock;  // a waiting sender sees every tick and every end of run
    std::condition_variable woken;
};

// A function-local static is built on first use, with thread-safe initialisation, whichever thread
// calls first.
Pacing& ThePacing() {
    static Pacing pacing;
    return pacing;
}

void KillArmedTimer() {
    if (g_nTimerId != 0) platform::TimerService::instance().kill(g_nTimerId);
}

// Under runLock: kills the timer, clears the tick, wakes the waiters.
void EndCurrentRun(Pacing& pacing) {
    // The run is cleared before tickLock is taken. A waiter then either sees currentRun change
    // when it checks under tickLock, or is already waiting and gets the notify below.
    pacing.currentRun = 0;
    KillArmedTimer();
    {
        std::scoped_lock lock(pacing.tickLock);
        // Cleared under tickLock so that a waiter checking its predicate cannot see the tick
        // half-way through this change.
        g_bTick = 0;
    }
    pacing.woken.notify_all();
}

}  // namespace

void TickProc(std::uint32_t) { RaiseTick(); }

void RaiseTick() {
    Pacing& pacing = ThePacing();
    {
        std::scoped_lock lock(pacing.tickLock);
        g_bTick = 1;
    }
    pacing.woken.notify_all();
}

// For example, smallest 0 and largest 1000 give 1, and smallest 5 gives 5. The result never
// exceeds the largest period.
std::uint32_t WorkOutTimerResolution() {
    platform::TimerCaps caps = platform::TimerService::instance().caps();
    return std::min(std::max<std::uint32_t>(caps.minPeriodMs, 1), caps.maxPeriodMs);
}

std::uint32_t BeginPacingRun() {
    Pacing& pacing = ThePacing();
    std::scoped_lock lock(pacing.runLock);
    EndCurrentRun(pacing);
    // 0 means no run, so when the counter wraps from 4294967295 to 0, it steps on to 1.
    do {
        ++pacing.lastRun;
    } while (pacing.lastRun == 0);
    pacing.currentRun = pacing.lastRun;
    return pacing.lastRun;
}

bool EndPacingRun(std::uint32_t run) {
    Pacing& pacing = ThePacing();
    std::scoped_lock lock(pacing.runLock);
    // Run 0 is never current, so a sender that never began, or a stale number, changes nothing.
    if (run == 0 || pacing.currentRun != run) return false;
    EndCurrentRun(pacing);
    return true;
}

void EndPacing() {
    Pacing& pacing = ThePacing();
    std::scoped_lock lock(pacing.runLock);
    EndCurrentRun(pacing);
}

bool IsPacingRun(std::uint32_t run) { return run != 0 && ThePacing().currentRun == run; }

namespace {

bool ArmFor(std::uint32_t run, std::uint32_t delayMs, bool clearTick) {
    Pacing& pacing = ThePacing();
    std::scoped_lock lock(pacing.runLock);
    if (run == 0 || pacing.currentRun != run) return false;
    KillArmedTimer();
    // The tick is cleared before the new timer starts. A timer that fires at once then sets it
    // after the clear, and that tick is kept.
    if (clearTick) g_bTick = 0;
    g_nTimerId = platform::TimerService::instance().startOneShot(delayMs, g_nTimerRes, &TickProc);
    return true;
}

}  // namespace

bool ArmPacingTimer(std::uint32_t run, std::uint32_t delayMs) { return ArmFor(run, delayMs, false); }

bool RearmPacing(std::uint32_t run, std::uint32_t delayMs) { return ArmFor(run, delayMs, true); }

void WaitForTick(std::uint32_t run, std::uint32_t maxMs) {
    Pacing& pacing = ThePacing();
    std::unique_lock lock(pacing.tickLock);
    // The predicate is rechecked under tickLock after every wake. A timeout returns the same way,
    // so the caller must look at g_bTick and the run itself.
    pacing.woken.wait_for(lock, std::chrono::milliseconds(maxMs),
                          [&] { return g_bTick == 1 || pacing.currentRun != run; });
}

void PauseSender(std::uint32_t run, std::uint32_t ms) {
    Pacing& pacing = ThePacing();
    std::unique_lock lock(pacing.tickLock);
    // Only the end of the run shortens this sleep; a tick set meanwhile does not.
    pacing.woken.wait_for(lock, std::chrono::milliseconds(ms),
                          [&] { return pacing.currentRun != run; });
}
