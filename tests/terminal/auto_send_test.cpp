// Auto-send on a pseudo-terminal: counts, floors, refused input, pauses,
// changes during a run, stops during long sends, and the senders' end when
// the window goes.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/timer/timer_service.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/worker_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/auto_send.h"
#include "terminal/globals.h"
#include "terminal/pacing.h"
#include "tests/support/process_cpu.h"
#include "tests/terminal/device_log.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::DeviceLog;
using testing_support::Lines;

class AutoSendTest : public TerminalTest {
protected:
    void sendText(const std::string& text, bool hex = false) {
        if ((dlg_->m_bHexSend == 1) != hex) tk::testing::Click(*dlg_, IDC_HEX_SEND);
        dlg_->m_editSend.SetWindowText(text);
    }
    // The two edits' texts as a paste would leave them, then a click on the box.
    void clickAutoSend(const std::string& interval, const std::string& count) {
        dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, interval);
        dlg_->SetDlgItemText(IDC_AUTO_COUNT, count);
        tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    }
    bool boxTicked() const {
        return dynamic_cast<tk::Button*>(dlg_->GetDlgItem(IDC_AUTO_SEND))->GetCheck() == 1;
    }
    bool editsEnabled() const {
        return dlg_->m_editInterval.IsWindowEnabled() && dlg_->m_editCount.IsWindowEnabled();
    }
    bool serveUntil(const std::function<bool()>& predicate, int timeoutMs = 5000) {
        return tk::testing::ProcessEventsUntil(predicate, timeoutMs);
    }
    void serveFor(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        serveUntil([&] { return Clock::now() >= until; }, static_cast<int>(span.count()) + 1000);
    }
    // Every sender has returned and been joined; nothing of the pacing is left.
    void expectSendersGone() {
        EXPECT_TRUE(serveUntil([&] { return !dlg_->m_autoThreads.AnyRunning(); }));
        dlg_->m_autoThreads.Reap();
        EXPECT_EQ(dlg_->m_autoThreads.Count(), 0u);
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
        EXPECT_EQ(g_bTick, 0);
    }
    // No further byte reaches the device within a quiet span, once the
    // device has read what was written before.
    void expectQuiet(const DeviceLog& log, std::chrono::milliseconds span = 150ms) {
        serveUntil([&] { return log.size() >= g_comPort.m_nTxTotal; });
        const std::size_t before = log.size();
        serveFor(span);
        EXPECT_EQ(log.size(), before) << "sent after the run was over";
    }
};

TEST_F(AutoSendTest, CountThreeSendsThreeTimesCountingDownBetween) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    // When each write reaches the device, seen by the writing thread itself
    // (a reader on a loaded machine may take several sends in one read).
    std::mutex writesLock;
    std::vector<std::chrono::steady_clock::time_point> writes;
    g_comPort.m_onWriteStart = [&] {
        std::scoped_lock lock(writesLock);
        writes.push_back(std::chrono::steady_clock::now());
    };
    clickAutoSend("50", "3");
    EXPECT_EQ(pane(kMessagePane), "自动发送中...");
    EXPECT_FALSE(dlg_->m_editInterval.IsWindowEnabled());
    EXPECT_FALSE(dlg_->m_editCount.IsWindowEnabled());

    // Each text the count edit shows, with the bytes written when it came.
    std::vector<std::pair<std::string, std::uint32_t>> shown;
    std::string last = "3";
    ASSERT_TRUE(serveUntil([&] {
        if (text(IDC_AUTO_COUNT) != last) {
            last = text(IDC_AUTO_COUNT);
            shown.emplace_back(last, g_comPort.m_nTxTotal.load());
        }
        return !boxTicked();
    }));
    using Shown = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(shown, (Shown{{"2", 1}, {"1", 2}, {"0", 3}}));
    EXPECT_EQ(dlg_->m_bAutoSend, 0);
    EXPECT_EQ(pane(kMessagePane), " 自动发送完毕");
    EXPECT_TRUE(editsEnabled());
    expectQuiet(log);
    EXPECT_EQ(log.bytes(), "AAA");
    expectSendersGone();
    g_comPort.m_onWriteStart = nullptr;
    ASSERT_EQ(writes.size(), 3u);
    // Two intervals between the first write and the last: the interval is
    // kept, and the tick wakes the sender (a sender that slept on to its
    // next look would take a second or more).
    EXPECT_GE(writes[2] - writes[0], 90ms);
    EXPECT_LT(writes[2] - writes[0], 900ms);
}

TEST_F(AutoSendTest, ZeroEmptyOrHugeCountSendsWithoutEndUntilTheBoxIsCleared) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    for (std::string count : {"0", "", "2147483648", "99999999999999999999"}) {
        clickAutoSend("5", count);
        EXPECT_EQ(text(IDC_AUTO_COUNT), "不限") << count;
        const std::size_t before = log.size();
        EXPECT_TRUE(serveUntil([&] { return log.size() >= before + 4; })) << count;
        EXPECT_TRUE(boxTicked());
        tk::testing::Click(*dlg_, IDC_AUTO_SEND);  // the user stops it
        // The stop itself ends the pacing, whatever the sender is doing.
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
        EXPECT_EQ(g_bTick, 0);
        EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
        EXPECT_EQ(pane(kMessagePane), "Telvarindo v1.2");
        EXPECT_TRUE(editsEnabled());
        expectSendersGone();
        expectQuiet(log);
    }
}

TEST_F(AutoSendTest, AThreadThatCannotBeMadeRefusesTheStartAndRestoresTheEdits) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    tk::FailNextThreadCreations(1);
    clickAutoSend("50", "0");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"自动发送线程建立失败!"});
    EXPECT_FALSE(boxTicked());
    EXPECT_EQ(dlg_->m_bAutoSend, 0);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");  // not the endless count's text
    EXPECT_TRUE(editsEnabled());
    EXPECT_EQ(pane(kMessagePane), "Telvarindo v1.2");
    expectSendersGone();
    expectQuiet(log);
    EXPECT_EQ(log.size(), 0u);

    // The next start, with a thread, runs.
    clickAutoSend("50", "2");
    EXPECT_TRUE(serveUntil([&] { return !boxTicked() && log.size() == 2; }));
    expectSendersGone();
}

TEST_F(AutoSendTest, AnIntervalBelowTheTimerResolutionIsRaisedAndShown) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    ASSERT_EQ(g_nTimerRes, 1u);
    for (std::string interval : {"0", "", "000", "2147483648", "99999999999999999999"}) {
        const std::size_t before = log.size();
        clickAutoSend(interval, "2");
        EXPECT_EQ(text(IDC_AUTO_INTERVAL), "1") << interval;
        EXPECT_EQ(dlg_->m_nAutoInterval, 1);
        EXPECT_TRUE(serveUntil([&] { return !boxTicked(); })) << interval;
        EXPECT_TRUE(serveUntil([&] { return log.size() == before + 2; })) << interval;
        EXPECT_EQ(pane(kMessagePane), " 自动发送完毕");
        expectSendersGone();
    }
}

TEST_F(AutoSendTest, TextThatIsNotDigitsOnlyRefusesTheStart) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    const std::string intervalMessage = "间隔时间须为一正整数";
    const std::string countMessage = "发送次数须为一正整数,不限次数输入0";
    struct Case {
        std::string interval, count, message;
        int refusedEdit;
    } cases[] = {
        {"12a", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {" 12", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {"12 ", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {"-5", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {"+5", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {"0x10", "1", intervalMessage, IDC_AUTO_INTERVAL},
        {"\xA3\xB1\xA3\xB2", "1", intervalMessage, IDC_AUTO_INTERVAL},  // full-width digits
        {"10", "abc", countMessage, IDC_AUTO_COUNT},
        {"10", "-1", countMessage, IDC_AUTO_COUNT},
        {"10", "3 ", countMessage, IDC_AUTO_COUNT},
        {"x", "y", intervalMessage, IDC_AUTO_INTERVAL},  // the interval is tested first
    };
    for (const Case& c : cases) {
        tk::modal_seam::ClearRecords();
        tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
        clickAutoSend(c.interval, c.count);
        const std::string label = c.interval + "|" + c.count;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.message}) << label;
        EXPECT_FALSE(boxTicked()) << label;
        EXPECT_EQ(dlg_->m_bAutoSend, 0) << label;
        EXPECT_TRUE(editsEnabled()) << label;
        EXPECT_EQ(text(IDC_AUTO_INTERVAL), c.interval) << label;
        EXPECT_EQ(text(IDC_AUTO_COUNT), c.count) << label;
        tk::Window* focus = tk::Window::GetFocus();
        EXPECT_EQ(focus ? focus->GetDlgCtrlID() : 0, c.refusedEdit) << label;
        auto* edit = dynamic_cast<tk::Edit*>(dlg_->GetDlgItem(c.refusedEdit));
        int from = -1, to = -1;
        edit->GetSel(from, to);
        EXPECT_EQ(from, 0) << label;
        EXPECT_EQ(to, static_cast<int>(text(c.refusedEdit).size())) << label;
        EXPECT_EQ(dlg_->m_autoThreads.Count(), 0u) << label;
    }
    expectQuiet(log);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
}

TEST_F(AutoSendTest, AClosedPortPausesTheRunWithoutUsingTheCount) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    // Opens the port again: the send that is due is written at once, not
    // an interval later (the count edit follows as the window gets to it).
    const auto reopenAndExpectCount = [&](const std::string& count) {
        const std::uint32_t written = g_comPort.m_nTxTotal;
        tk::testing::Click(*dlg_, IDC_OPEN);
        ASSERT_EQ(g_comPort.IsOpen(), 1);
        const auto reopened = Clock::now();
        ASSERT_TRUE(serveUntil([&] { return g_comPort.m_nTxTotal > written; }));
        EXPECT_LT(Clock::now() - reopened, 400ms) << "waited for a new interval";
        EXPECT_TRUE(serveUntil([&] { return text(IDC_AUTO_COUNT) == count; }));
        // The device takes the byte before the port closes again: a close
        // drops what the device has not read yet.
        EXPECT_TRUE(serveUntil([&] { return log.size() >= g_comPort.m_nTxTotal; }));
    };

    tk::testing::Click(*dlg_, IDC_OPEN);  // started with the port closed
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    clickAutoSend("1000", "5");
    serveFor(200ms);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "5");
    EXPECT_EQ(g_bTick, 1);
    reopenAndExpectCount("4");

    tk::testing::Click(*dlg_, IDC_OPEN);  // closed during the run, before the next send
    // The timer fires meanwhile and the send waits for the port. The sender
    // needs nothing of the window thread then, which sleeps, so what the
    // process spends is the sender's looking at the port now and then
    // (a sender spinning on it would take a good part of a core).
    const auto cpu = testing_support::ProcessCpuTime();
    std::this_thread::sleep_for(1300ms);
    EXPECT_LT(testing_support::ProcessCpuTime() - cpu, 100ms);
    serveFor(50ms);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "4");
    EXPECT_TRUE(serveUntil([&] { return log.size() >= 1; }));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(boxTicked());
    EXPECT_EQ(pane(kMessagePane), "自动发送中...");
    EXPECT_EQ(g_bTick, 1);
    reopenAndExpectCount("3");
    EXPECT_TRUE(serveUntil([&] { return log.size() == 2; }));
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    expectSendersGone();
}

TEST_F(AutoSendTest, TheNextSendCarriesTheTextAndModeOfTheMoment) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    dlg_->m_strTxHex = "43";
    clickAutoSend("30", "0");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 2; }));
    dlg_->m_editSend.SetWindowText("B");
    ASSERT_TRUE(serveUntil([&] { return log.bytes().find('B') != std::string::npos; }));
    ASSERT_TRUE(serveUntil([&] { return log.size() >= log.bytes().find('B') + 2; }));
    tk::testing::Click(*dlg_, IDC_HEX_SEND);  // to HEX: the kept text 43 is the byte C
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "43");
    ASSERT_TRUE(serveUntil([&] { return log.bytes().find('C') != std::string::npos; }));
    ASSERT_TRUE(serveUntil([&] { return log.size() >= log.bytes().find('C') + 2; }));
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    expectSendersGone();
    // One send at most was in flight at each change; after it only the new text.
    const std::string sent = log.bytes();
    const std::size_t firstB = sent.find('B'), firstC = sent.find('C');
    EXPECT_EQ(sent.find_first_not_of('A'), firstB) << sent;
    EXPECT_EQ(sent.find_first_not_of('B', firstB), firstC) << sent;
    EXPECT_EQ(sent.find_first_not_of('C', firstC), std::string::npos) << sent;
}

TEST_F(AutoSendTest, ManualSendsGoOutBetweenTheRunsSends) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    clickAutoSend("2000", "0");
    ASSERT_TRUE(serveUntil([&] { return log.size() == 1; }));
    tk::testing::Click(*dlg_, IDC_SEND);
    tk::testing::PressKey(tk::VK_RETURN);
    ASSERT_TRUE(serveUntil([&] { return log.size() == 3; }, 1000));
    EXPECT_EQ(text(IDC_SEND), "发送");
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:3");
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    expectSendersGone();
}

TEST_F(AutoSendTest, ClearingTheBoxDuringALongSendLetsItFinishAndSendsNoMore) {
    auto& device = openDevice();
    const std::string big = Lines(200000);
    sendText(big);
    clickAutoSend("1", "0");
    // The device reads nothing yet: the write fills the pty and blocks.
    serveFor(200ms);
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    DeviceLog log(device);
    EXPECT_TRUE(serveUntil([&] { return log.size() >= big.size(); }, 20000));
    expectQuiet(log, 300ms);
    EXPECT_EQ(log.size(), big.size());
    expectSendersGone();
}

// A run restarted while the sender of the run before is still inside its
// write: the old sender finishes that write and stops; it neither sends nor
// counts for the new run, which makes its own sends and ends by itself.
TEST_F(AutoSendTest, ARestartDuringALongSendLeavesOneSender) {
    auto& device = openDevice();
    const std::string big = Lines(100000);
    sendText(big);
    clickAutoSend("1", "3");
    serveFor(200ms);  // the first write is blocked in the full pty
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "3");  // a stop keeps what remains
    clickAutoSend("50", "2");
    DeviceLog log(device);
    // The count edit counts the new run's sends only, the old write not.
    std::vector<std::pair<std::string, std::uint32_t>> shown;
    std::string last = "2";
    EXPECT_TRUE(serveUntil([&] {
        if (text(IDC_AUTO_COUNT) != last) {
            last = text(IDC_AUTO_COUNT);
            shown.emplace_back(last, g_comPort.m_nTxTotal.load());
        }
        return !boxTicked();
    }, 30000));
    const auto size = static_cast<std::uint32_t>(big.size());
    using Shown = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(shown, (Shown{{"1", 2 * size}, {"0", 3 * size}}));
    EXPECT_EQ(pane(kMessagePane), " 自动发送完毕");
    EXPECT_TRUE(serveUntil([&] { return log.size() >= 3 * big.size(); }, 20000));
    expectQuiet(log, 300ms);
    EXPECT_EQ(log.size(), 3 * big.size());  // the old run's one send and the new run's two
    expectSendersGone();
}

// A stop that comes while the sender waits for the window thread to take
// the text: when the window thread gets to the request, the run is over and
// nothing goes out. (The handler is called directly, so that no event is
// served between the start and the stop.)
TEST_F(AutoSendTest, AStopBeforeTheTextIsTakenSendsNothing) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "1");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "0");
    auto* box = dynamic_cast<tk::Button*>(dlg_->GetDlgItem(IDC_AUTO_SEND));
    for (int i = 0; i < 10; ++i) {
        box->SetCheck(1);
        dlg_->OnAutoSend();
        std::this_thread::sleep_for(5ms);  // the sender asks for the text meanwhile
        box->SetCheck(0);
        dlg_->OnAutoSend();
    }
    expectSendersGone();
    expectQuiet(log);
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(AutoSendTest, QuickStartsAndStopsWhileSendingLeaveNothingBehind) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "1");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "0");
    for (int i = 0; i < 200; ++i) {
        tk::testing::Click(*dlg_, IDC_AUTO_SEND);
        ASSERT_TRUE(boxTicked()) << i;
        if (i % 2 == 0) tk::testing::ProcessEvents();  // now and then a request is served
        if (i % 5 == 0) serveFor(2ms);
        tk::testing::Click(*dlg_, IDC_AUTO_SEND);
        ASSERT_FALSE(boxTicked()) << i;
    }
    EXPECT_GT(g_comPort.m_nTxTotal, 0u);
    expectSendersGone();
    expectQuiet(log);
    EXPECT_TRUE(editsEnabled());
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
}

TEST_F(AutoSendTest, ClosingTheWindowMidRunEndsTheSenderAndItsTimer) {
    auto& device = openDevice();
    DeviceLog log(device);
    sendText("A");
    clickAutoSend("1", "0");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 5; }));
    const auto closing = Clock::now();
    stop();
    EXPECT_LT(Clock::now() - closing, 2s);
    EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
    EXPECT_EQ(g_bTick, 0);
    const std::size_t sent = log.size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.size(), sent);
}

// 100 KB at 1200 baud take minutes on a line; a device that reads nothing
// holds the write as long. Closing the window releases it at once, whether
// the sender is inside the write or still waiting for the window thread.
TEST_F(AutoSendTest, ClosingTheWindowDuringALongSendNeverHangs) {
    for (auto served : {200ms, 0ms}) {
        openDevice();
        ASSERT_EQ(g_comPort.m_dwBaudRate, 1200u);
        sendText(Lines(100000));
        clickAutoSend("1000", "0");
        serveFor(served);
        const auto closing = Clock::now();
        stop();
        EXPECT_LT(Clock::now() - closing, 3s) << served.count();
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
    }
}

}  // namespace
