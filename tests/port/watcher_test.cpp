// The watcher: notices, pauses, quiet waiting and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "port/com_port.h"
#include "tests/port/port_fixture.h"

namespace {

using namespace std::chrono_literals;

class WatcherTest : public PortTest {};

TEST(WatcherPause, GathersATrickleButNeverWaitsOnAFillingPort) {
    struct Case {
        std::uint32_t waiting;
        unsigned pauseMs;
    } cases[] = {
        {0, 10}, {99, 10}, {100, 11}, {250, 12}, {2047, 30},  // gathering
        {2048, 0}, {4095, 0}, {4096, 0},                       // a read's worth, a full port
    };
    for (const Case& c : cases) EXPECT_EQ(WatcherPauseMs(c.waiting), c.pauseMs) << c.waiting;
}

// Median gap between successive notices while bytes stay unread.
double MedianGapMs(const std::vector<std::chrono::steady_clock::time_point>& times) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    return gaps.empty() ? 0 : gaps[gaps.size() / 2];
}

TEST_F(WatcherTest, UnreadBytesAreAnnouncedAgainAfterThePause) {
    struct Case {
        std::size_t bytes;
        double minGapMs, maxGapMs;  // loose: the machine may be loaded
    } cases[] = {{99, 9.5, 30}, {2000, 29, 60}, {4000, 29, 60}};
    for (const Case& c : cases) {
        auto& pty = bind(20);
        CComPort port;
        ASSERT_EQ(port.Open("COM20"), 1);
        WaitOtherThreadsAsleep();
        NoticeRecorder notices;
        pty.writeAll(std::string(c.bytes, 'x'));
        ASSERT_TRUE(notices.waitFor(9, 3s)) << c.bytes;
        port.Close();
        // The first notice may come from the event wait (10 ms pause); the
        // rest find the bytes at the start of their pass. Nobody takes the
        // notices, so even a full port is announced again only after the
        // longest gathering pause.
        auto times = notices.times();
        times.erase(times.begin(), times.begin() + 2);
        double gap = MedianGapMs(times);
        EXPECT_GE(gap, c.minGapMs) << c.bytes;
        EXPECT_LE(gap, c.maxGapMs) << c.bytes;
        unbind(20);
    }
}

// The device writes until the port is full, then comes back at once
// (flooding) or after a millisecond (as a USB device that found no room).
void DeviceWrites(int master, std::size_t total, bool throttled) {
    const std::string block(16384, 'x');
    std::size_t sent = 0;
    while (sent < total) {
        const ssize_t n = ::write(master, block.data(), std::min(block.size(), total - sent));
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (throttled) {
            std::this_thread::sleep_for(1ms);
        } else {
            pollfd room{master, POLLOUT, 0};
            ::poll(&room, 1, 100);
        }
    }
}

// A window that takes each notice by reading until nothing is waiting. The
// kernel holds 15 KB, so a watcher that waited out its gathering pause
// while the port was full (50 ms) could not take a MiB in less than 3.4 s
// (6 s measured); taken as the port fills, it takes about 150 ms.
TEST_F(WatcherTest, ADeviceThatFillsThePortIsNotHeldBackByThePause) {
    constexpr std::size_t kTotal = std::size_t{1} << 20;
    for (bool throttled : {false, true}) {
        auto& pty = bind(26);
        CComPort port;
        ASSERT_EQ(port.Open("COM26"), 1);
        WaitOtherThreadsAsleep();
        NoticeRecorder notices;
        const auto start = std::chrono::steady_clock::now();
        std::thread device([&] { DeviceWrites(pty.masterFd(), kTotal, throttled); });
        std::vector<std::uint8_t> buffer(4096);
        std::size_t taken = 0, handled = 0;
        while (taken < kTotal && std::chrono::steady_clock::now() - start < 10s) {
            if (notices.count() <= handled) {
                std::this_thread::sleep_for(100us);
                continue;
            }
            ++handled;
            while (std::uint32_t n = port.Read(buffer.data(), 4096)) taken += n;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        device.join();
        port.Close();
        EXPECT_EQ(taken, kTotal) << throttled;
        EXPECT_LT(took, 3000ms) << throttled;
        unbind(26);
    }
}

TEST_F(WatcherTest, EmptyQueueWaitsWithoutCpuOrNotices) {
    bind(21);
    CComPort port;
    ASSERT_EQ(port.Open("COM21"), 1);
    NoticeRecorder notices;
    auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(500ms);
    auto cpuUsed = ProcessCpuTime() - cpuBefore;
    EXPECT_EQ(notices.count(), 0u);
    EXPECT_LT(cpuUsed, 50ms);
}

TEST_F(WatcherTest, ClosingWhileItWaitsEndsItWithoutANotice) {
    bind(22);
    CComPort port;
    ASSERT_EQ(port.Open("COM22"), 1);
    NoticeRecorder notices;
    std::this_thread::sleep_for(30ms);  // let it reach its event wait
    auto start = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(notices.count(), 0u);
    EXPECT_EQ(port.m_pWatcher, nullptr);
}

TEST_F(WatcherTest, HungUpDeviceIsReportedOnceAndTheWatcherEnds) {
    auto& pty = bind(23);
    CComPort port;
    ASSERT_EQ(port.Open("COM23"), 1);
    WaitOtherThreadsAsleep();
    NoticeRecorder notices;
    EXPECT_EQ(port.DeviceGone(), 0);
    pty.closeMaster();
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (notices.goneCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(notices.goneCount(), 1u);
    EXPECT_EQ(port.DeviceGone(), 1);
    EXPECT_EQ(port.IsOpen(), 1);  // until the window closes it
    // The watcher has ended: no more notices, no CPU.
    auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 50ms);
    EXPECT_EQ(notices.goneCount(), 1u);
    auto start = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(port.DeviceGone(), 0);

    // A new session on a live device starts without the mark.
    bind(23);
    ASSERT_EQ(port.Open("COM23"), 1);
    EXPECT_EQ(port.DeviceGone(), 0);
    port.Close();
}

TEST_F(WatcherTest, TransmitEmptyIsReportedAfterAWrite) {
    auto& pty = bind(24);
    CComPort port;
    ASSERT_EQ(port.Open("COM24"), 1);
    WaitOtherThreadsAsleep();  // the watcher waits for events
    EXPECT_EQ(port.m_bTxEmpty, 1);  // set by Open
    if (!FillPty(pty.slavePath())) GTEST_SKIP() << "cannot open the pty a second time to fill it";

    // On a full line the write has to wait: it has cleared the flag, and the
    // watcher has nothing to report until the line drains.
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        const std::vector<std::uint8_t> bytes(64, 7);
        port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned);
    EXPECT_EQ(port.m_bTxEmpty, 0);

    // The "device" reads: the write goes out and the watcher reports empty.
    while (!returned) pty.readAvailable(20ms);
    writer.join();
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (port.m_bTxEmpty == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(port.m_bTxEmpty, 1);
}

TEST_F(WatcherTest, NoticesWithoutAWindowAreDropped) {
    auto& pty = bind(25);
    CComPort port;
    ASSERT_EQ(port.Open("COM25"), 1);
    WaitOtherThreadsAsleep();
    pty.writeAll("abc");  // no post function installed: nothing to reach
    std::this_thread::sleep_for(50ms);
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3u);
}

}  // namespace
