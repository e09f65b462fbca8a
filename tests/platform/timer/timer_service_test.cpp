#include "platform/timer/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/platform/timer/clock_reference.h"

namespace {

using namespace std::chrono_literals;
using platform::TimerService;
using Clock = std::chrono::steady_clock;

// Records the timers that fired, in order, and lets a test wait for them.
class FireLog {
public:
    struct Fire {
        std::uint32_t id;
        Clock::time_point when;
    };

    TimerService::Callback callback() {
        return [this](std::uint32_t id) { record(id); };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return fires_.size() >= count; });
    }
    std::vector<Fire> fires() const {
        std::scoped_lock lock(mutex_);
        return fires_;
    }
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> result;
        for (const Fire& fire : fires()) result.push_back(fire.id);
        return result;
    }

private:
    // Notifies under the lock: a waiter that sees the count may destroy the log
    // at once, while the service's thread would still be in notify_all.
    void record(std::uint32_t id) {
        std::scoped_lock lock(mutex_);
        fires_.push_back({id, Clock::now()});
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Fire> fires_;
};

TEST(ClockMs, IsTheMonotonicClockInMillisecondsAndAdvancesWithTime) {
    const std::uint32_t reference = monotonicMsLow32();
    const std::uint32_t first = platform::clockMs();
    EXPECT_LE(static_cast<std::uint32_t>(first - reference), 50u);

    std::this_thread::sleep_for(30ms);
    const std::uint32_t second = platform::clockMs();
    EXPECT_GE(static_cast<std::uint32_t>(second - first), 30u);
    EXPECT_LT(static_cast<std::uint32_t>(second - first), 5000u);
}

// Elapsed times are later - earlier in 32-bit unsigned arithmetic; that only
// survives the wrap after 49.7 days while the clock's word is exactly 32-bit
// unsigned (a narrower type would be promoted to int and go negative).
TEST(ClockMs, ElapsedTimeIsRightAcrossTheWrap) {
    static_assert(std::is_same_v<decltype(platform::clockMs()), std::uint32_t>);
    struct Case {
        std::uint32_t earlier;
        std::uint32_t elapsed;
    };
    for (const Case c : {Case{0xFFFFFFF0u, 0x30u}, Case{0xFFFFFFFFu, 1u}, Case{0u, 5u},
                         Case{0x80000000u, 0x7FFFFFFFu}, Case{0xFFFFFC18u, 1000u}}) {
        const std::uint32_t later = c.earlier + c.elapsed;  // wraps for all but one case
        const std::uint32_t elapsed = later - c.earlier;
        EXPECT_EQ(elapsed, c.elapsed) << std::hex << "earlier 0x" << c.earlier;
    }
}

TEST(TimerService, OneShotFiresOnceAtAboutItsDelayAndKillAfterwardsIsHarmless) {
    FireLog log;
    TimerService service;
    const auto started = Clock::now();
    const std::uint32_t id = service.startOneShot(50, 1, log.callback());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(log.waitFor(1));
    const auto late = log.fires()[0].when - started;
    EXPECT_GE(late, 50ms);
    EXPECT_LT(late, 50ms + 1500ms);  // loose: the machine is shared and loaded
    EXPECT_EQ(service.pendingCount(), 0u);

    EXPECT_FALSE(service.kill(id));
    // A later timer: had the first been re-armed (fired twice), it would come first.
    const std::uint32_t sentinel = service.startOneShot(100, 1, log.callback());
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{id, sentinel}));
}

TEST(TimerService, KillBeforeFiringPreventsIt) {
    FireLog log;
    TimerService service;
    const std::uint32_t killed = service.startOneShot(100, 1, log.callback());
    EXPECT_TRUE(service.kill(killed));
    EXPECT_FALSE(service.kill(killed));
    EXPECT_FALSE(service.kill(0));
    EXPECT_FALSE(service.kill(killed + 1000));

    // Timers fire in due order, so once this one has fired the killed one would have.
    const std::uint32_t sentinel = service.startOneShot(200, 1, log.callback());
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>{sentinel});
}

TEST(TimerService, AcceptsEveryThirtyTwoBitDelayAndRefusesAnEmptyCallback) {
    TimerService service;
    const platform::TimerCaps caps = service.caps();
    EXPECT_EQ(caps.minPeriodMs, 1u);
    EXPECT_EQ(caps.maxPeriodMs, 0xFFFFFFFFu);

    const auto nothing = [](std::uint32_t) {};
    EXPECT_EQ(service.startOneShot(10, 1, TimerService::Callback{}), 0u);
    EXPECT_EQ(service.pendingCount(), 0u);

    // Half an hour, a thousand seconds and more, and the longest delay of all.
    for (std::uint32_t delay : {30u * 60u * 1000u, 1000001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::uint32_t id = service.startOneShot(delay, 1, nothing);
        EXPECT_NE(id, 0u) << delay;
        EXPECT_EQ(service.pendingCount(), 1u) << delay;
        EXPECT_TRUE(service.kill(id)) << delay;
        EXPECT_EQ(service.pendingCount(), 0u) << delay;
    }
}

TEST(TimerService, FiresInOrderOfDueTimeNotOfStart) {
    FireLog log;
    TimerService service;
    const std::uint32_t late = service.startOneShot(90, 1, log.callback());
    const std::uint32_t early = service.startOneShot(10, 1, log.callback());
    const std::uint32_t middle = service.startOneShot(50, 1, log.callback());
    const std::uint32_t now = service.startOneShot(0, 1, log.callback());
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{now, early, middle, late}));
}

TEST(TimerService, IdentifiersAreNeverZeroAndNotReusedSoon) {
    TimerService service;
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t id = service.startOneShot(100000, 1, [](std::uint32_t) {});
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second) << "identifier " << id << " given twice";
        if (i % 2 == 0) service.kill(id);  // killed identifiers are not handed out again either
    }
}

TEST(TimerService, ACallbackMayKillItselfAndStartAnotherTimer) {
    FireLog log;
    TimerService service;
    std::atomic<bool> killedItself{true};
    std::atomic<std::uint32_t> followUp{0};
    service.startOneShot(5, 1, [&](std::uint32_t id) {
        killedItself = service.kill(id);  // must neither deadlock nor claim it was pending
        followUp = service.startOneShot(5, 1, log.callback());
    });
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_FALSE(killedItself);
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>{followUp.load()});
}

TEST(TimerService, KillFromAnotherThreadWaitsForTheRunningCallback) {
    TimerService service;
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    const std::uint32_t id = service.startOneShot(0, 1, [&](std::uint32_t) {
        entered.set_value();
        std::this_thread::sleep_for(150ms);
        finished = true;
    });
    entered.get_future().wait();
    EXPECT_FALSE(service.kill(id));  // it has fired: not pending any more
    EXPECT_TRUE(finished) << "kill returned while the callback was still running";
}

TEST(TimerService, DestructionWaitsForARunningCallback) {
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    {
        TimerService service;
        service.startOneShot(0, 1, [&](std::uint32_t) {
            entered.set_value();
            std::this_thread::sleep_for(150ms);
            finished = true;
        });
        entered.get_future().wait();
    }
    EXPECT_TRUE(finished);
}

TEST(TimerService, DestructionDropsPendingTimersWithoutWaitingForThem) {
    FireLog log;
    const auto started = Clock::now();
    {
        TimerService service;
        service.startOneShot(60000, 1, log.callback());
    }
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_TRUE(log.fires().empty());
}

TEST(TimerService, InstanceIsOneWorkingService) {
    FireLog log;
    TimerService& service = TimerService::instance();
    EXPECT_EQ(&service, &TimerService::instance());
    const std::uint32_t id = service.startOneShot(1, 1, log.callback());
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>{id});
}

// A periodic timer keeps its schedule: about one tick per period, never a
// burst of missed ones; killed from outside or from its own callback, it
// fires no more.
TEST(TimerService, PeriodicTimerTicksUntilKilled) {
    TimerService service;
    EXPECT_EQ(service.startPeriodic(0, 1, [](std::uint32_t) {}), 0u);
    std::atomic<int> ticks{0};
    const auto started = Clock::now();
    const std::uint32_t id = service.startPeriodic(10, 1, [&](std::uint32_t) { ++ticks; });
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(service.kill(id) || ticks.load() > 0);
    const auto elapsed = Clock::now() - started;
    const int seen = ticks.load();
    EXPECT_GE(seen, 5) << "a loaded machine may skip ticks, not lose most";
    EXPECT_LE(seen, static_cast<int>(elapsed / 10ms)) << "more ticks than periods";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), seen) << "a tick after kill";
    EXPECT_EQ(service.pendingCount(), 0u);

    std::atomic<int> selfKilled{0};
    ASSERT_NE(service.startPeriodic(5, 1, [&](std::uint32_t timer) {
        if (++selfKilled == 3) service.kill(timer);
    }), 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(selfKilled.load(), 3);
    EXPECT_EQ(service.pendingCount(), 0u);
}

}  // namespace
