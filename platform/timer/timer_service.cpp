// The timer service keeps two views of its pending timers under one mutex:
// dueOrder (due time -> id, a multimap so equal due times keep their start
// order) tells the service thread what to wait for, and pending (id -> its
// place in dueOrder and its callback) lets kill find a timer at once.
//
// A callback runs with the mutex released, so it may start and kill timers.
// runningId names the timer whose callback is running; kill from another
// thread waits on callbackDone until that callback has returned, while kill
// from the callback itself (on the service thread) returns at once.
#include "platform/timer/timer_service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/timer/timer_system.h"

namespace platform {

namespace {

// Above 32 bits: no value held.
constexpr std::uint64_t kClockNotHeld = std::uint64_t{1} << 32;
std::atomic<std::uint64_t> g_heldClockMs{kClockNotHeld};
std::atomic<std::uint64_t> g_heldMsOfDay{kClockNotHeld};

}  // namespace

void holdClockMs(std::uint32_t value) { g_heldClockMs = value; }
void releaseClockMs() { g_heldClockMs = kClockNotHeld; }

std::uint32_t clockMs() {
    if (const std::uint64_t held = g_heldClockMs.load(); held != kClockNotHeld)
        return static_cast<std::uint32_t>(held);
    // Keeps the low 32 bits: the wrap is the contract.
    return static_cast<std::uint32_t>(timer_system::monotonicMs());
}

void holdLocalMsOfDay(std::uint32_t value) { g_heldMsOfDay = value; }
void releaseLocalMsOfDay() { g_heldMsOfDay = kClockNotHeld; }

std::uint32_t localMsOfDay() {
    if (const std::uint64_t held = g_heldMsOfDay.load(); held != kClockNotHeld)
        return static_cast<std::uint32_t>(held);
    return timer_system::localMsOfDay();
}

struct TimerService::State {
    using Clock = std::chrono::steady_clock;
    using DueOrder = std::multimap<Clock::time_point, std::uint32_t>;
    struct Pending {
        DueOrder::iterator slot;
        Callback callback;
        std::chrono::milliseconds period{0};  // 0 for a one-shot timer
    };

    mutable std::mutex mutex;
    std::condition_variable wakeService;   // the earliest due time changed, or stopping
    std::condition_variable callbackDone;  // a callback has returned
    DueOrder dueOrder;
    std::unordered_map<std::uint32_t, Pending> pending;
    std::uint32_t lastId = 0;
    std::uint32_t runningId = 0;  // 0 when no callback runs
    bool runningKilled = false;   // the running (periodic) timer was killed meanwhile
    bool stopping = false;
    std::thread::id serviceThreadId;
    std::thread thread;

    void serve();
    void fireEarliest(std::unique_lock<std::mutex>& lock);
    std::uint32_t nextId();
    std::uint32_t start(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                        Callback callback);
};

void TimerService::State::serve() {
    const timer_system::FineWakeUps fineWakeUps;
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (dueOrder.empty()) {
            wakeService.wait(lock);
            continue;
        }
        // A copy: the entry may be killed while this thread sleeps on it.
        const Clock::time_point due = dueOrder.begin()->first;
        if (Clock::now() < due) {
            wakeService.wait_until(lock, due);
            continue;
        }
        fireEarliest(lock);
    }
}

// A periodic timer is due again one period after its last due time (no
// drift); when its callback ran so late that this has passed, one period
// after now (missed ticks are not made up in a burst).
void TimerService::State::fireEarliest(std::unique_lock<std::mutex>& lock) {
    const auto first = dueOrder.begin();
    const Clock::time_point due = first->first;
    const std::uint32_t id = first->second;
    const auto entry = pending.find(id);
    Callback callback = std::move(entry->second.callback);
    const std::chrono::milliseconds period = entry->second.period;
    pending.erase(entry);
    dueOrder.erase(first);
    runningId = id;
    runningKilled = false;

    lock.unlock();
    callback(id);
    const bool again = period.count() > 0;
    if (!again) callback = nullptr;  // what it captured goes before kill may return
    lock.lock();

    if (again && !runningKilled && !stopping) {
        Clock::time_point next = due + period;
        if (const auto now = Clock::now(); next < now) next = now + period;
        const auto slot = dueOrder.emplace(next, id);
        pending.emplace(id, Pending{slot, std::move(callback), period});
    } else if (again) {
        lock.unlock();
        callback = nullptr;  // as for a one-shot: gone before kill returns
        lock.lock();
    }
    runningId = 0;
    callbackDone.notify_all();
}

// A 32-bit counter that skips 0 and, after it wraps, any identifier still in use.
std::uint32_t TimerService::State::nextId() {
    do {
        ++lastId;
    } while (lastId == 0 || lastId == runningId || pending.contains(lastId));
    return lastId;
}

TimerService::TimerService() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
    state_->serviceThreadId = state_->thread.get_id();
}

// Must not be destroyed by one of its own callbacks (the thread cannot join itself).
TimerService::~TimerService() {
    {
        std::scoped_lock lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wakeService.notify_all();
    state_->thread.join();
}

TimerService& TimerService::instance() {
    static TimerService service;
    return service;
}

// Every 32-bit delay: the due time is a steady-clock time point, which holds
// 49.7 days with room to spare, so no delay needs to be refused or chained.
TimerCaps TimerService::caps() const {
    return TimerCaps{timer_system::finestPeriodMs(), 0xFFFFFFFFu};
}

// The service thread wakes at the due time itself, so every timer gets the
// finest resolution the clock gives; resolutionMs asks for nothing more.
std::uint32_t TimerService::startOneShot(std::uint32_t delayMs, std::uint32_t /*resolutionMs*/,
                                         Callback callback) {
    return state_->start(std::chrono::milliseconds(delayMs), std::chrono::milliseconds(0),
                         std::move(callback));
}

std::uint32_t TimerService::startPeriodic(std::uint32_t periodMs, std::uint32_t /*resolutionMs*/,
                                          Callback callback) {
    if (periodMs == 0) return 0;
    return state_->start(std::chrono::milliseconds(periodMs), std::chrono::milliseconds(periodMs),
                         std::move(callback));
}

std::uint32_t TimerService::State::start(std::chrono::milliseconds delay,
                                         std::chrono::milliseconds period, Callback callback) {
    if (!callback) return 0;
    const auto due = Clock::now() + delay;

    std::scoped_lock lock(mutex);
    if (stopping) return 0;
    const std::uint32_t id = nextId();
    const auto slot = dueOrder.emplace(due, id);
    pending.emplace(id, Pending{slot, std::move(callback), period});
    if (slot == dueOrder.begin()) wakeService.notify_one();
    return id;
}

bool TimerService::kill(std::uint32_t timerId) {
    Callback doomed;  // destroyed after the lock is released: its captures may call in again
    std::unique_lock lock(state_->mutex);
    const auto entry = state_->pending.find(timerId);
    if (entry != state_->pending.end()) {
        doomed = std::move(entry->second.callback);
        state_->dueOrder.erase(entry->second.slot);
        state_->pending.erase(entry);
        return true;
    }
    // A periodic timer whose callback is running is not armed again.
    const bool running = timerId != 0 && state_->runningId == timerId;
    if (running) state_->runningKilled = true;
    const bool runningElsewhere = running && std::this_thread::get_id() != state_->serviceThreadId;
    if (runningElsewhere) {
        state_->callbackDone.wait(lock, [&] { return state_->runningId != timerId; });
    }
    return false;
}

std::size_t TimerService::pendingCount() const {
    std::scoped_lock lock(state_->mutex);
    return state_->pending.size();
}

}  // namespace platform
