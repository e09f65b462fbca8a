// Read and Write of the port object, and writers racing Close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "port/com_port.h"
#include "tests/port/port_fixture.h"

namespace {

using namespace std::chrono_literals;

class TransfersTest : public PortTest {};

TEST_F(TransfersTest, ReadTakesOnlyWhatIsQueuedAndNoMoreThanAsked) {
    auto& pty = bind(30);
    CComPort port;
    ASSERT_EQ(port.Open("COM30"), 1);
    WaitOtherThreadsAsleep();
    NoticeRecorder notices;
    pty.writeAll(std::string(1500, 'r'));
    ASSERT_TRUE(notices.waitFor(1, 3s));
    std::this_thread::sleep_for(100ms);  // the rest of the bytes settle in the queue

    std::vector<std::uint8_t> buffer(4096);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer.data(), 1000), 1000u);
    EXPECT_EQ(port.m_nRxTotal, 1000u);
    EXPECT_EQ(port.Read(buffer.data(), 4096), 500u);  // asks only for what is queued
    EXPECT_EQ(port.Read(buffer.data(), 4096), 0u);    // empty: returns at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(port.m_nRxTotal, 1500u);
}

TEST_F(TransfersTest, TransfersOnAClosedPortDoNothing) {
    CComPort port;
    std::uint8_t buffer[8] = {};
    port.m_bTxEmpty = 1;
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.Write(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.m_nRxTotal, 0u);
    EXPECT_EQ(port.m_nTxTotal, 0u);
    EXPECT_EQ(port.m_bTxEmpty, 0);
}

TEST_F(TransfersTest, AWriteThatCompletesCountsItsLength) {
    auto& pty = bind(31);
    CComPort port;
    ASSERT_EQ(port.Open("COM31"), 1);
    WaitOtherThreadsAsleep();  // the watcher waits for events
    const std::string text = "01 02 03";
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(port.Write(bytes, 8), 8u);
    EXPECT_EQ(pty.readExactly(8), text);
    EXPECT_EQ(port.Write(bytes, 0), 0u);  // an empty write is done at once
    EXPECT_EQ(port.m_nTxTotal, 8u);
}

// A sender that writes the moment the port is open (a timed send that was
// due while it was closed) loses nothing to the purge of the opening.
TEST_F(TransfersTest, AWriteRightAfterOpeningReachesTheDevice) {
    auto& pty = bind(31);
    CComPort port;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(port.Open("COM31"), 1);
        const std::uint8_t byte = static_cast<std::uint8_t>('a' + round % 26);
        ASSERT_EQ(port.Write(&byte, 1), 1u);
        ASSERT_EQ(pty.readAvailable(1s), std::string(1, static_cast<char>(byte)));
        port.Close();
    }
}

TEST_F(TransfersTest, TimedOutWriteCountsOnlyTheBytesThatWentOut) {
    auto& pty = bind(32);
    CComPort port;
    ASSERT_EQ(port.Open("COM32"), 1);
    WaitOtherThreadsAsleep();  // the watcher's purge must not empty the filled pty
    if (!FillPty(pty.slavePath())) GTEST_SKIP() << "cannot open the pty a second time to fill it";

    const std::uint8_t four[] = {1, 2, 3, 4};
    auto start = std::chrono::steady_clock::now();
    std::uint32_t written = port.Write(four, 4);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_LT(written, 4u) << "the line took the bytes: the write did not time out";
    EXPECT_GE(took, 990ms);  // 250 ms a byte
    EXPECT_LT(took, 3s);
    EXPECT_EQ(port.m_nTxTotal, written);
}

TEST_F(TransfersTest, AbortWriteReleasesABlockedWriter) {
    auto& pty = bind(35);
    CComPort port;
    ASSERT_EQ(port.Open("COM35"), 1);
    WaitOtherThreadsAsleep();
    if (!FillPty(pty.slavePath())) GTEST_SKIP() << "cannot open the pty a second time to fill it";

    std::atomic<bool> returned{false};
    std::uint32_t written = 0;
    std::thread writer([&] {
        const std::vector<std::uint8_t> many(1000, 1);  // 250 s allowed on a full line
        written = port.Write(many.data(), static_cast<std::uint32_t>(many.size()));
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned);
    auto start = std::chrono::steady_clock::now();
    port.AbortWrite();
    writer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_LT(written, 1000u);
    EXPECT_EQ(port.m_nTxTotal, written);  // what went out, not what was asked
}

TEST_F(TransfersTest, DevicePulledDuringTransfersFailsCleanly) {
    auto& pty = bind(33);
    CComPort port;
    ASSERT_EQ(port.Open("COM33"), 1);
    WaitOtherThreadsAsleep();  // the watcher waits for events
    pty.closeMaster();
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.Write(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.m_nTxTotal, 0u);
    port.Close();
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST_F(TransfersTest, WritersWatcherAndCloseRace) {
    for (int round = 0; round < 10; ++round) {
        auto& pty = bind(34);
        CComPort port;
        ASSERT_EQ(port.Open("COM34"), 1);
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&] {
                const std::uint8_t chunk[64] = {};
                while (!stop) port.Write(chunk, sizeof chunk);
            });
        std::thread drain([&] { pty.readAvailable(30ms); });
        pty.writeAll("incoming");
        std::this_thread::sleep_for(10ms);
        auto start = std::chrono::steady_clock::now();
        port.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        stop = true;
        for (auto& w : writers) w.join();
        drain.join();
        unbind(34);
    }
}

TEST_F(TransfersTest, SendersOnAPulledDeviceAreReleasedAndCloseIsPrompt) {
    // Whatever thread sends (auto-send, loop send, file send), a pull while
    // it is blocked in a write lets it go at once, and the window's Close
    // that follows neither waits for it nor trips over it.
    for (int round = 0; round < 10; ++round) {
        auto& pty = bind(35);
        CComPort port;
        ASSERT_EQ(port.Open("COM35"), 1);
        WaitOtherThreadsAsleep();
        std::atomic<bool> stop{false};
        std::atomic<int> writesDone{0};
        std::vector<std::thread> senders;
        for (int s = 0; s < 2; ++s)
            senders.emplace_back([&] {
                const std::vector<std::uint8_t> chunk(8192, 0x55);  // more than the pty holds
                while (!stop) {
                    port.Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
                    ++writesDone;
                }
            });
        std::this_thread::sleep_for(20ms);  // the line is full: the senders block
        const int blockedAt = writesDone;
        pty.closeMaster();
        auto deadline = std::chrono::steady_clock::now() + 1s;
        while (writesDone < blockedAt + 10 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_GE(writesDone, blockedAt + 10) << "writes on a pulled device must not block";
        auto start = std::chrono::steady_clock::now();
        port.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        std::uint8_t byte = 0;
        EXPECT_EQ(port.Write(&byte, 1), 0u);
        stop = true;
        for (auto& sender : senders) sender.join();
        unbind(35);
    }
}

}  // namespace
