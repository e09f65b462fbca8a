// End to end: the device simulator (or a paced writer) sends on a bound
// pseudo-terminal and the running window must account for every byte.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "panel/extend_panel.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "tests/support/sim_process.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class EndToEndTest : public TerminalTest {};

// Runs `send` on a thread of its own while the window serves. A sender not
// done within timeoutMs is told to stop (the window may have stopped taking
// bytes), so that the test fails instead of waiting for ever. True when the
// sender sent everything.
bool SendWhileServing(const std::function<bool(const std::atomic<bool>& stop)>& send,
                      int timeoutMs) {
    std::atomic<bool> done{false}, stop{false}, complete{false};
    std::thread sender([&] {
        try {
            complete = send(stop);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "sender: " << e.what();
        }
        done = true;
    });
    tk::testing::ProcessEventsUntil([&] { return done.load(); }, timeoutMs);
    stop = true;
    tk::testing::ProcessEventsUntil([&] { return done.load(); }, 30000);
    sender.join();
    return complete;
}

TEST_F(EndToEndTest, FullSpeedSimulatorBytesAllArriveAndSaveExactly) {
    const std::size_t total = E2E_FULL_SPEED_BYTES;
    testing_support::TempDir files;
    const std::string generated = files.file("generated.bin");
    testing_support::SimProcess sim(
        {"--com", "15", "--generate", "0", "--pattern", "random", "--bytes",
         std::to_string(total), "--save-generated", generated},
        roots_->bindingsDir());
    ASSERT_NE(sim.readLine(), "");
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1) << g_comPort.m_strPortName;
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return g_comPort.m_nRxTotal >= total; },
                                                600000))
        << g_comPort.m_nRxTotal << " of " << total;
    tk::testing::ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(g_comPort.m_nRxTotal, total);
    EXPECT_EQ(dlg.m_strRxHex.size(), 3 * total);
    EXPECT_EQ(static_cast<std::size_t>(dlg.m_editReceive.GetWindowTextLength()), 3 * total);

    const std::string saved = files.file("hex.txt");
    tk::modal_seam::QueueFileAnswer(saved);
    tk::testing::Click(dlg, IDC_SAVE_WINDOW);
    std::string hex = ReadFile(saved);
    ASSERT_EQ(hex.size(), 3 * total);
    std::string decoded(total, '\0');
    std::int32_t n = HexToBytes(hex, reinterpret_cast<std::uint8_t*>(decoded.data()));
    EXPECT_EQ(static_cast<std::size_t>(n), total);
    EXPECT_TRUE(decoded == ReadFile(generated)) << "decoded bytes differ from those sent";
}

// A device that comes back 1 ms after finding the port full, as a USB
// serial device does: every byte arrives, in order, and the HEX view is
// exactly the bytes sent.
TEST_F(EndToEndTest, ThrottledDeviceBytesAllArriveInOrder) {
    const std::size_t total = E2E_FULL_SPEED_BYTES;
    auto& device = bind(18);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    settle();
    std::string sent(total, '\0');
    std::mt19937 random(3);
    for (char& c : sent) c = static_cast<char>(random());
    ASSERT_TRUE(floodUntilReceived(device, sent)) << g_comPort.m_nRxTotal << " of " << total;
    tk::testing::ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(g_comPort.m_nRxTotal, total);
    ASSERT_EQ(dlg.m_strRxHex.size(), 3 * total);
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string expected;
    for (std::size_t at = 0; at < total; at += kPiece) {
        const std::size_t n = std::min(kPiece, total - at);
        BytesToHex(reinterpret_cast<const std::uint8_t*>(sent.data() + at),
                   static_cast<std::int32_t>(n), expected);
        ASSERT_TRUE(dlg.m_strRxHex.substr(3 * at, 3 * n) == expected) << "bytes from " << at;
    }
}

TEST_F(EndToEndTest, LineSpeedForTwentySecondsLeavesNoBacklog) {
    auto& device = bind(16);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    tk::testing::ChooseComboItem(dlg, IDC_BAUD, 17);  // 921600 baud: 92160 bytes/s
    settle();
    const std::size_t perSecond = 92160;
    const int seconds = E2E_PACED_SECONDS;
    // 92 bytes a millisecond, to absolute deadlines.
    const std::size_t chunk = perSecond / 1000;
    const std::size_t chunks = perSecond * seconds / chunk;
    const std::size_t total = chunk * chunks;
    Clock::time_point stopped;
    const bool sent = SendWhileServing(
        [&](const std::atomic<bool>& stop) {
            auto next = Clock::now();
            std::string block(chunk, '\0');
            for (std::size_t i = 0; i < chunks; ++i) {
                if (stop) return false;
                for (std::size_t k = 0; k < chunk; ++k) block[k] = static_cast<char>(i * 31 + k);
                device.writeAll(block);
                next += 1ms;
                std::this_thread::sleep_until(next);
            }
            stopped = Clock::now();
            return true;
        },
        (seconds + 30) * 1000);
    ASSERT_TRUE(sent) << "the window stopped taking bytes at " << g_comPort.m_nRxTotal;
    bool caughtUp = tk::testing::ProcessEventsUntil(
        [&] { return g_comPort.m_nRxTotal >= total; }, 2000);
    auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
    ASSERT_TRUE(caughtUp) << g_comPort.m_nRxTotal << " of " << total;
    EXPECT_LE(lag.count(), E2E_BACKLOG_MS) << "backlog drained " << lag.count() << " ms late";
    EXPECT_EQ(g_comPort.m_nRxTotal, total);
    EXPECT_EQ(dlg.m_strRxHex.size(), 3 * total);
}

// A device that streams (300 bytes every 2 ms) and pauses once: with the
// shortest frame gap, lines break where the device was quiet, not at every
// read, although the watcher's pauses put 10 ms and more between reads.
// The writer's own gaps are measured: one of 30 ms or more must break, one
// under 5 ms must not, and a loaded machine may add gaps of its own.
TEST_F(EndToEndTest, FrameGapsBreakWhereTheDevicePausedNotWhereTheWatcherDid) {
    auto& device = bind(17);
    CTerminalDlg& dlg = start();
    // Seen failing now and then under ASan right after the line-speed test;
    // the port's name and error tell which port the start-up took and why.
    ASSERT_EQ(g_comPort.IsOpen(), 1) << "port " << g_comPort.m_strPortName << ": " << g_comPort.GetError();
    if (dlg.m_bHexShow != 1) tk::testing::Click(dlg, IDC_HEX_SHOW);
    g_extendPanel.m_bNewline = 1;
    g_extendPanel.m_nFrameGap = 10;
    settle();
    constexpr int kWrites = 200, kPauseAfter = 100;
    const std::string block(300, 'x');
    std::vector<Clock::time_point> written;
    const bool sent = SendWhileServing(
        [&](const std::atomic<bool>& stop) {
            for (int i = 0; i < kWrites; ++i) {
                if (stop) return false;
                device.writeAll(block);
                written.push_back(Clock::now());
                std::this_thread::sleep_for(i + 1 == kPauseAfter ? 150ms : 2ms);
            }
            return true;
        },
        60000);
    ASSERT_TRUE(sent) << "the window stopped taking bytes at " << g_comPort.m_nRxTotal;
    const std::size_t total = block.size() * kWrites;
    ASSERT_TRUE(tk::testing::ProcessEventsUntil(
        [&] { return g_comPort.m_nRxTotal >= total; }, 5000));
    tk::testing::ProcessEventsUntil([] { return false; }, 50);
    g_extendPanel.m_bNewline = 0;

    int mustBreak = 0, mayBreak = 0;
    for (std::size_t i = 1; i < written.size(); ++i) {
        const auto gap = written[i] - written[i - 1];
        mustBreak += gap >= 30ms;
        mayBreak += gap >= 5ms;
    }
    const std::string shown = dlg.m_editReceive.GetWindowText();
    int breaks = 0;
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at + 2))
        ++breaks;
    EXPECT_GE(mustBreak, 1);
    EXPECT_GE(breaks, mustBreak);
    EXPECT_LE(breaks, mayBreak);
    EXPECT_EQ(shown.size(), 3 * total + 2 * static_cast<std::size_t>(breaks));
}

}  // namespace
