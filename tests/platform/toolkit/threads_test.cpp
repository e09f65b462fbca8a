// Worker threads, requests served by the window thread, teardown that never
// waits for a worker, and the status bar set from other threads.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/window_thread.h"
#include "platform/toolkit/worker_thread.h"
#include "tests/platform/toolkit/paint_counter.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;
using Clock = std::chrono::steady_clock;

TEST(WorkerThread, RunsOnlyOnceResumedAndStaysWaitableAfterItEnded) {
    std::atomic<bool> ran{false};
    WorkerThread* thread = BeginThread([&] {
        ran = true;
        return 42u;
    });
    ASSERT_NE(thread, nullptr);
    const ThreadHandle handle = thread->GetHandle();
    EXPECT_FALSE(handle.Wait(50));  // suspended
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handle.ExitCode());
    thread->ResumeThread();  // the object deletes itself when the procedure returns
    ASSERT_TRUE(handle.Wait(5000));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.HasEnded());
    EXPECT_EQ(handle.ExitCode(), 42u);
    EXPECT_TRUE(handle.Wait(0));  // and again, long after
}

TEST(WorkerThread, AThrowingProcedureEndsWithAllBitsSet) {
    WorkerThread* thread = BeginThread([]() -> unsigned { throw std::runtime_error("x"); });
    const ThreadHandle handle = thread->GetHandle();
    thread->ResumeThread();
    ASSERT_TRUE(handle.Wait(5000));
    EXPECT_EQ(handle.ExitCode(), 0xFFFFFFFFu);
}

TEST(WorkerThreads, ReapJoinsTheEndedAndJoinAllReleasesUntilEveryOneHasEnded) {
    WorkerThreads threads;
    std::atomic<int> releases{0};
    // One ends at once; one runs until it has been released three times.
    for (const int needed : {0, 3}) {
        WorkerThread* thread = BeginThread([&releases, needed] {
            while (releases.load() < needed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0u;
        });
        ASSERT_NE(thread, nullptr);
        threads.Add(thread->GetHandle());
        thread->ResumeThread();
    }
    threads.Add(ThreadHandle());  // an empty handle is not kept
    EXPECT_EQ(threads.Count(), 2u);
    const auto start = Clock::now();
    while (threads.Count() != 1 && Clock::now() - start < std::chrono::seconds(5)) threads.Reap();
    EXPECT_EQ(threads.Count(), 1u);  // the running one stays
    EXPECT_TRUE(threads.AnyRunning());

    threads.JoinAll([&] { ++releases; }, 5);
    EXPECT_GE(releases.load(), 3);
    EXPECT_EQ(threads.Count(), 0u);
    EXPECT_FALSE(threads.AnyRunning());
}

TEST(WindowThreadRequests, ServedOnTheWindowThreadWhileTheWorkerWaits) {
    EXPECT_TRUE(IsWindowThread());
    int calls = 0;
    EXPECT_TRUE(RunOnWindowThread([&] { ++calls; }));  // on the window thread: at once
    EXPECT_EQ(calls, 1);

    std::atomic<bool> served{false};
    std::thread::id servedOn;
    std::thread worker([&] {
        served = RunOnWindowThread([&] {
            servedOn = std::this_thread::get_id();
            ++calls;
        });
    });
    ASSERT_TRUE(drive::ProcessEventsUntil([&] { return served.load(); }, 5000));
    worker.join();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(servedOn, std::this_thread::get_id());
}

TEST(WindowThreadRequests, TeardownReleasesWaitingAndArrivingRequestsAtOnce) {
    std::atomic<int> state{0};  // 1: waiting for the window thread, 2: returned
    std::atomic<bool> result{true};
    bool ran = false;
    std::thread worker([&] {
        state = 1;
        result = RunOnWindowThread([&] { ran = true; });
        state = 2;
    });
    // The window thread does not serve: it tears down and ends the worker.
    while (state.load() != 1) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it wait
    SetWindowTeardown(true);
    worker.join();
    EXPECT_FALSE(result);

    const auto start = Clock::now();
    std::thread late([&] { result = RunOnWindowThread([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(result);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    drive::ProcessEvents();  // the abandoned request never runs
    EXPECT_FALSE(ran);
    SetWindowTeardown(false);
}

TEST(WindowThreadRequests, DestroyingTheMainWindowStartsTheTeardown) {
    Application app;
    Dialog dialog(Template(100, 60, {}));
    app.SetMainWnd(&dialog);
    EXPECT_FALSE(IsWindowTeardown());
    ASSERT_TRUE(dialog.Create());
    dialog.DestroyWindow();
    EXPECT_TRUE(IsWindowTeardown());
    app.SetMainWnd(nullptr);
    Dialog next(Template(100, 60, {}));
    app.SetMainWnd(&next);
    EXPECT_FALSE(IsWindowTeardown());
}

// The counter pane changes with every read of a device that floods: the
// bar is painted about once a frame, and its latest text is painted.
TEST(StatusBar, APaneChangingAtEveryTurnIsPaintedAboutOnceAFrameAndToTheEnd) {
    Dialog dialog(Template(361, 273, {}));
    ASSERT_TRUE(dialog.Create());
    StatusBar bar;
    ASSERT_TRUE(bar.Create(&dialog));
    EXPECT_TRUE(bar.SetParts({96, 261, 415, -1}));
    drive::ProcessEventsUntil([] { return false; }, 50);
    PaintCounter painted(bar.Core()->widget);
    constexpr int kTexts = 300;
    const auto start = std::chrono::steady_clock::now();
    auto lastText = start;
    for (int i = 1; i <= kTexts; ++i) {
        bar.SetText(1, " Rx:" + std::to_string(i) + "  Tx:0");
        lastText = std::chrono::steady_clock::now();
        drive::ProcessEvents();
    }
    drive::ProcessEventsUntil([] { return false; }, 60);
    EXPECT_LE(painted.count, PaintsAllowed(lastText - start));
    EXPECT_LT(painted.count, kTexts / 2);
    EXPECT_GE(painted.last, lastText);
    dialog.DestroyWindow();
}

TEST(StatusBar, PanesShowTheLatestTextFromAnyThreadWithoutWaiting) {
    Dialog dialog(Template(361, 273, {}));
    ASSERT_TRUE(dialog.Create());
    StatusBar bar;
    ASSERT_TRUE(bar.Create(&dialog));
    EXPECT_TRUE(bar.SetParts({96, 261, 415, -1}));
    EXPECT_EQ(bar.GetParts(), 4);
    const Rect client = dialog.GetClientRect();
    Rect rect = bar.GetWindowRect();
    dialog.ScreenToClient(&rect);
    EXPECT_EQ(rect.bottom, client.bottom);
    EXPECT_EQ(rect.Width(), client.Width());
    EXPECT_GT(bar.GetHeight(), 12);

    bar.SetText(0, " COM3 已打开");  // on the window thread: set at once
    EXPECT_EQ(bar.GetText(0), " COM3 已打开");
    std::thread worker([&] {
        for (int i = 0; i <= 100; ++i) bar.SetText(2, " Rx:" + std::to_string(i) + "  Tx:0");
        bar.SetText(1, " Rx:7  Tx:7");
        bar.SetText(3, "自动发送中...");
    });
    worker.join();  // no window-thread help needed to return
    // A text set here after the worker's calls is newer than every text the
    // worker queued: those land later but must not overwrite it (a clear's
    // zeroed counters after a sender's last count).
    bar.SetText(1, " Rx:0  Tx:0");
    ASSERT_TRUE(drive::ProcessEventsUntil([&] { return !bar.GetText(3).empty(); }, 5000));
    EXPECT_EQ(bar.GetText(1), " Rx:0  Tx:0");
    EXPECT_EQ(bar.GetText(2), " Rx:100  Tx:0");
    EXPECT_EQ(bar.GetText(3), "自动发送中...");
    EXPECT_EQ(bar.GetText(9), "");

    dialog.DestroyWindow();
    std::thread late([&] { bar.SetText(0, "gone"); });  // dropped, no crash
    late.join();
    drive::ProcessEvents();
    EXPECT_EQ(bar.GetText(0), "");
}

}  // namespace
}  // namespace toolkit_test
