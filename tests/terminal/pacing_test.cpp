// Send pacing: the tick and the timer belong to the run that armed them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/timer/timer_service.h"
#include "terminal/pacing.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::size_t Pending() { return platform::TimerService::instance().pendingCount(); }

TEST(Pacing, ASupersededRunNeitherArmsNorTouchesTheTick) {
    const std::uint32_t old = BeginPacingRun();
    ASSERT_TRUE(ArmPacingTimer(old, 60000));
    EXPECT_EQ(Pending(), 1u);
    const std::uint32_t current = BeginPacingRun();  // a new run takes over
    EXPECT_NE(current, old);
    EXPECT_EQ(Pending(), 0u) << "the old run's timer outlived it";
    EXPECT_FALSE(IsPacingRun(old));
    EXPECT_TRUE(IsPacingRun(current));

    g_bTick = 1;  // the new run's first send is due
    EXPECT_FALSE(RearmPacing(old, 5));
    EXPECT_FALSE(ArmPacingTimer(old, 5));
    EXPECT_FALSE(EndPacingRun(old));
    EXPECT_EQ(g_bTick, 1) << "the old run took the new run's tick";
    EXPECT_EQ(Pending(), 0u);

    EXPECT_TRUE(RearmPacing(current, 30u * 60u * 1000u));  // half an hour is a delay like any other
    EXPECT_EQ(g_bTick, 0);
    EXPECT_NE(g_nTimerId, 0u);
    EXPECT_EQ(Pending(), 1u);
    EXPECT_TRUE(EndPacingRun(current));
    EXPECT_EQ(Pending(), 0u);
    EXPECT_FALSE(IsPacingRun(current));
}

TEST(Pacing, AWaitEndsWithTheTickOrTheEndOfItsRunAndAPauseWithTheEnd) {
    const std::uint32_t run = BeginPacingRun();
    ASSERT_TRUE(RearmPacing(run, 20));
    auto started = Clock::now();
    while (g_bTick == 0 && Clock::now() - started < 5s) WaitForTick(run, 1000);
    EXPECT_EQ(g_bTick, 1);
    EXPECT_LT(Clock::now() - started, 900ms) << "the tick did not end the wait";

    const auto set = Clock::now();
    WaitForTick(run, 5000);  // a tick already set: at once
    EXPECT_LT(Clock::now() - set, 100ms);

    // A due send held back pauses, whatever the tick; the end of the run
    // ends the pause.
    std::thread stopper([run] {
        std::this_thread::sleep_for(50ms);
        EndPacingRun(run);
    });
    started = Clock::now();
    PauseSender(run, 5000);
    EXPECT_GE(Clock::now() - started, 40ms);
    EXPECT_LT(Clock::now() - started, 2s) << "the end of the run did not end the pause";
    stopper.join();
    EXPECT_EQ(g_bTick, 0);

    const auto before = Clock::now();
    WaitForTick(run, 5000);  // a run that is over waits for nothing
    PauseSender(run, 5000);
    EXPECT_LT(Clock::now() - before, 100ms);
}

TEST(Pacing, EndingThePacingLeavesNoTimer) {
    const std::uint32_t run = BeginPacingRun();
    ASSERT_TRUE(RearmPacing(run, 0xFFFFFFFFu));
    EXPECT_EQ(Pending(), 1u);
    EndPacing();
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(g_bTick, 0);
    EXPECT_FALSE(IsPacingRun(run));
}

}  // namespace
