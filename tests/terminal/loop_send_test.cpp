// Loop send on a pseudo-terminal: the order of the slots and the interval,
// the all-empty stop, each slot's mode, slots changed during a run, pauses,
// the takeover from auto-send, refused input, restarts during a long send,
// and the senders' end when the window goes.
#include <mutex>
#include <thread>

#include "panel/extend_panel.h"
#include "panel/loop_send.h"
#include "platform/timer/timer_service.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/worker_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "terminal/pacing.h"
#include "tests/terminal/device_log.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::DeviceLog;

// Fixture for loop send: helpers that drive the extension panel's loop send through its controls,
// and checks that a run leaves no sender thread, pending timer or set tick behind.
class LoopSendTest : public TerminalTest {
protected:
    // Opens the device as the base fixture does, then shows the panel and empties every slot, so
    // each test fills only the slots it names. Message-box records from this setup are cleared so
    // that boxTexts() reports only the test's own boxes.
    testing_support::PtyPair& openDevice() {
        auto& device = TerminalTest::openDevice();
        tk::testing::Click(*dlg_, IDC_EXTEND);
        for (int n = 1; n <= kSlotCount; ++n) setSlot(n, "", false);
        tk::modal_seam::ClearRecords();
        return device;
    }
    // The id must name a button control: the cast yields null for any other window, and the
    // dereference then has no object.
    static tk::Button& box(tk::Window& dialog, int id) {
        return *dynamic_cast<tk::Button*>(dialog.GetDlgItem(id));
    }
    // Slot n's text and HEX box as the settings load sets them: no click.
    static void setSlot(int n, const std::string& text, bool hex) {
        g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[n - 1], text);
        box(g_extendPanel, IDC_SLOT_HEX[n - 1]).SetCheck(hex ? tk::BST_CHECKED : tk::BST_UNCHECKED);
    }
    // The interval text is set before the click because switching on reads it. The overload
    // without an interval clicks with whatever text is already there, which is how a run is
    // switched off or restarted with the same interval.
    void clickLoopSend(const std::string& interval) {
        g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, interval);
        tk::testing::Click(g_extendPanel, IDC_LOOP_SEND);
    }
    static void clickLoopSend() { tk::testing::Click(g_extendPanel, IDC_LOOP_SEND); }
    static bool loopTicked() { return box(g_extendPanel, IDC_LOOP_SEND).GetCheck() == 1; }
    bool enabled(int id) const { return dlg_->GetDlgItem(id)->IsWindowEnabled(); }
    // What loop send locks is usable again.
    void expectRestored() {
        EXPECT_TRUE(enabled(IDC_AUTO_SEND));
        EXPECT_TRUE(enabled(IDC_HEX_SEND));
        EXPECT_TRUE(enabled(IDC_AUTO_INTERVAL));
        EXPECT_TRUE(enabled(IDC_AUTO_COUNT));
        EXPECT_TRUE(g_extendPanel.GetDlgItem(IDC_LOOP_INTERVAL)->IsWindowEnabled());
        EXPECT_EQ(pane(kMessagePane), "Telvarindo v1.2");
        EXPECT_EQ(g_nLoopSlot, 0);
    }
    // Pumps the toolkit's events until the predicate holds or timeoutMs passes, and returns
    // whether the predicate held, so callers can assert on it.
    bool serveUntil(const std::function<bool()>& predicate, int timeoutMs = 5000) {
        return tk::testing::ProcessEventsUntil(predicate, timeoutMs);
    }
    void serveFor(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        // The timeout is the span plus a second, so the clock check ends the wait even on a slow
        // machine; for example, 150 ms gets a 1150 ms timeout.
        serveUntil([&] { return Clock::now() >= until; }, static_cast<int>(span.count()) + 1000);
    }
    void expectSendersGone() {
        // Threads may still be finishing a write after the click, so this waits for them before
        // Reap and before the count must reach zero.
        EXPECT_TRUE(serveUntil([&] { return !g_extendPanel.m_loopThreads.AnyRunning(); }));
        g_extendPanel.m_loopThreads.Reap();
        EXPECT_EQ(g_extendPanel.m_loopThreads.Count(), 0u);
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
        EXPECT_EQ(g_bTick, 0);
    }
    void expectQuiet(const DeviceLog& log, std::chrono::milliseconds span = 150ms) {
        // First lets the log catch up with every byte the port has counted as sent, so bytes still
        // in transit are not mistaken for a late send. Any growth during the span that follows is
        // then a send after the run ended.
        serveUntil([&] { return log.size() >= g_comPort.m_nTxTotal; });
        const std::size_t before = log.size();
        serveFor(span);
        EXPECT_EQ(log.size(), before) << "sent after the run was over";
    }
    // Loop send stopped by a click, with everything it locked usable again.
    void stopLoopSend() {
        // Asserted first so that the click switches loop send off rather than starting a new run.
        ASSERT_TRUE(loopTicked());
        clickLoopSend();
        // The timer must be gone as soon as the click returns, before any event is served; the
        // sender threads are only waited for afterwards.
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
        expectRestored();
        expectSendersGone();
    }
};

TEST_F(LoopSendTest, TwoSlotsGoOutInTurnFirstAtOnceThenAtTheInterval) {
    auto& device = openDevice();
    DeviceLog log(device);
    // With only slots 2 and 5 filled, the run alternates between them: B, E, B, E.
    setSlot(2, "B", false);
    setSlot(5, "E", false);
    // When each write reaches the device, seen by the writing thread itself
    // (a reader on a loaded machine may see one byte late and the next on time).
    std::mutex writesLock;
    std::vector<Clock::time_point> writes;
    // The hook runs on the sender's thread, so pushes into the vector are locked.
    g_comPort.m_onWriteStart = [&] {
        std::scoped_lock lock(writesLock);
        writes.push_back(Clock::now());
    };
    const auto clicked = Clock::now();
    clickLoopSend("50");
    EXPECT_EQ(pane(kMessagePane), "循环发送中...");
    EXPECT_FALSE(enabled(IDC_AUTO_SEND));
    EXPECT_FALSE(enabled(IDC_HEX_SEND));
    EXPECT_FALSE(g_extendPanel.GetDlgItem(IDC_LOOP_INTERVAL)->IsWindowEnabled());
    EXPECT_EQ(g_extendPanel.m_nLoopInterval, 50u);
    // Six bytes are three full rounds of the two slots.
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 6; }));
    stopLoopSend();
    expectQuiet(log);
    const std::string sent = log.bytes();
    // Even positions must hold B and odd ones E; for example, "BEBEBE".
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 ? 'E' : 'B') << sent;
    // Cleared before the captured locals go out of scope, so no later write calls into them.
    g_comPort.m_onWriteStart = nullptr;
    ASSERT_GE(writes.size(), 6u);
    EXPECT_LT(writes[0] - clicked, 400ms) << "the first slot waited for a tick";
    // Each write starts a whole interval after the one before (the timer
    // service counts in milliseconds, so allow it two of rounding).
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i] - writes[i - 1], 48ms) << i;
    // Five intervals of 50 ms are 250 ms; the extra 1500 ms absorbs a loaded machine but still
    // catches intervals far longer than the one asked for.
    EXPECT_LT(writes[5] - writes[0], 5 * 50ms + 1500ms);
}

// A slot longer than a tenth of the baud rate shows the busy caption, which
// disables the send button for the write; the focus the user left in the
// panel stays there, though the panel's slot 1 HEX box shares its id with
// the send group's 清空.
TEST_F(LoopSendTest, ALongSlotLeavesTheFocusOnTheControlThatHadIt) {
    auto& device = openDevice();
    DeviceLog log(device);
    // Received bytes give the receive edit and the Rx counter content that must survive the key
    // press below.
    device.writeAll("hi");
    ASSERT_TRUE(serveUntil([] { return g_comPort.m_nRxTotal == 2; }));
    const std::string shown = dlg_->m_editReceive.GetWindowText();
    // One tenth of the baud rate plus ten characters; at 9600 baud, for example, 970 characters.
    const std::string slot(g_comPort.m_dwBaudRate / 10 + 10, 'A');
    setSlot(1, slot, false);
    tk::Window* hexBox = g_extendPanel.GetDlgItem(IDC_SLOT_HEX[0]);
    tk::testing::Focus(g_extendPanel, IDC_SLOT_HEX[0]);
    // Switched on as a click does, but leaving the focus where it is.
    g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, "60000");
    box(g_extendPanel, IDC_LOOP_SEND).SetCheck(tk::BST_CHECKED);
    // Called directly after ticking the box, so the run starts exactly as a click would start it,
    // but without moving the focus.
    g_extendPanel.OnLoopSend();
    const std::string counters = " Rx:2  Tx:" + std::to_string(slot.size());
    ASSERT_TRUE(serveUntil([&] {
        // The busy state is over once the whole slot has arrived, the send button shows its normal
        // caption and is enabled again, and the counters show the slot's length.
        return log.size() == slot.size() && text(IDC_SEND) == "发送" && enabled(IDC_SEND) &&
               pane(kCounterPane) == counters;
    }));

    EXPECT_EQ(tk::Window::GetFocus(), hexBox);
    // Space must tick the panel's HEX box. If it reached the terminal's 清空 instead, the edits or
    // the counters checked below would change.
    tk::testing::PressKey(tk::VK_SPACE);
    EXPECT_EQ(box(g_extendPanel, IDC_SLOT_HEX[0]).GetCheck(), tk::BST_CHECKED);
    EXPECT_EQ(dlg_->m_editReceive.GetWindowText(), shown);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), slot);
    EXPECT_EQ(pane(kCounterPane), counters);
    EXPECT_TRUE(tk::modal_seam::Boxes().empty());
    stopLoopSend();
}

TEST_F(LoopSendTest, OnlyTheLastSlotFilledIsSentAtEveryTick) {
    auto& device = openDevice();
    DeviceLog log(device);
    // Slot 25 is the only one filled, so at a 10 ms interval every tick sends Z.
    setSlot(25, "Z", false);
    clickLoopSend("10");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 5; }));
    stopLoopSend();
    expectQuiet(log);
    EXPECT_EQ(log.bytes(), std::string(log.size(), 'Z'));
}

TEST_F(LoopSendTest, AllSlotsEmptyShowsTheMessageAndSwitchesItselfOff) {
    auto& device = openDevice();
    DeviceLog log(device);
    // An auto-send with an endless count was running: its count text goes.
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "1000");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "0");
    dlg_->m_editSend.SetWindowText("");
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    // While the endless auto-send runs, its count box shows 不限 instead of 0.
    ASSERT_EQ(text(IDC_AUTO_COUNT), "不限");
    tk::modal_seam::ClearRecords();
    clickLoopSend("100");
    // The run switches itself off, so the loop box unticks without a second click.
    ASSERT_TRUE(serveUntil([&] { return !loopTicked(); }, 2000));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"没有可发送的数据!"});
    EXPECT_EQ(g_extendPanel.m_bLoopSend, 0);
    // The count text is back at 0, which shows that the loop-send click stopped the auto-send.
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    expectRestored();
    expectSendersGone();
    expectQuiet(log);
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
}

TEST_F(LoopSendTest, EachSlotGoesOutInItsOwnModeAndTheHexBoxFollows) {
    auto& device = openDevice();
    DeviceLog log(device);
    // Seeded so the checks at the end can show that the run leaves the terminal's stored HEX and
    // text strings alone.
    dlg_->m_strTxHex = "31";
    dlg_->m_strTxText = "kept";
    // The HEX slot goes out as the bytes A and B, and the text slot as the characters 4 and 1, so
    // one round is "AB41".
    setSlot(1, "41 42", true);
    setSlot(2, "41", false);
    bool sawHex = false, sawText = false;
    clickLoopSend("30");
    ASSERT_TRUE(serveUntil([&] {
        (dlg_->m_bHexSend == 1 ? sawHex : sawText) = true;
        return log.size() >= 8;
    }));
    stopLoopSend();
    expectQuiet(log);
    EXPECT_EQ(log.bytes().substr(0, 8), "AB41AB41");
    EXPECT_TRUE(sawHex);
    EXPECT_TRUE(sawText);
    const bool boxHex = box(*dlg_, IDC_HEX_SEND).GetCheck() == 1;
    EXPECT_EQ(boxHex, dlg_->m_bHexSend == 1);
    // The last slot sent decides the mode left behind.
    const std::string sent = log.bytes();
    // If the last two bytes are "AB", slot 1 was sent last, and the HEX box must then be ticked.
    EXPECT_EQ(boxHex, sent.substr(sent.size() - 2) == "AB");
    EXPECT_EQ(dlg_->m_strTxHex, "31");
    EXPECT_EQ(dlg_->m_strTxText, "kept");
    EXPECT_TRUE(tk::modal_seam::Boxes().empty());
}

TEST_F(LoopSendTest, InvalidHexAndLongSlotsAreSentAsTheCodecAndTheTextMakeThem) {
    auto& device = openDevice();
    DeviceLog log(device);
    const std::string badHex = "4G1 Z 42";
    std::vector<std::uint8_t> codec(badHex.size());
    // The buffer is sized to the input, then shrunk to the byte count HexToBytes returns, so the
    // expected bytes come from the codec itself.
    codec.resize(static_cast<std::size_t>(HexToBytes(badHex, codec.data())));
    const std::string long_(10000, 'y');
    setSlot(1, badHex, true);
    setSlot(2, long_, false);
    clickLoopSend("10");
    const std::string once = std::string(codec.begin(), codec.end()) + long_;
    // Two whole rounds of more than 10 000 bytes each; the timeout is longer to match.
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 2 * once.size(); }, 10000));
    stopLoopSend();
    expectQuiet(log);
    EXPECT_EQ(log.bytes().substr(0, 2 * once.size()), once + once);
    EXPECT_TRUE(tk::modal_seam::Boxes().empty()) << "the slot text was cleaned";
}

TEST_F(LoopSendTest, ASlotEmptiedOrFilledDuringARunChangesTheOrderAtTheNextTick) {
    auto& device = openDevice();
    DeviceLog log(device);
    setSlot(1, "A", false);
    setSlot(2, "B", false);
    setSlot(3, "C", false);
    clickLoopSend("20");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 3; }));
    setSlot(2, "", false);
    // After the slot is emptied, no B may appear at this index or later.
    const std::size_t emptied = g_comPort.m_nTxTotal + 1;  // one send may be in flight
    // At least four more bytes, so several rounds run without slot 2.
    ASSERT_TRUE(serveUntil([&] { return log.size() >= emptied + 4; }));
    setSlot(4, "D", false);
    const std::size_t filled = g_comPort.m_nTxTotal;  // the next pick may be D
    // Seven more bytes give room for a full A, C, D round after slot 4 was filled.
    ASSERT_TRUE(serveUntil([&] { return log.size() >= filled + 7; }));
    stopLoopSend();
    expectQuiet(log);
    const std::string sent = log.bytes();
    EXPECT_EQ(sent.substr(0, 3), "ABC");
    EXPECT_EQ(sent.find('B', emptied), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(0, filled).find('D'), std::string::npos) << sent;
    EXPECT_NE(sent.find("ACD", filled), std::string::npos) << sent;
}

TEST_F(LoopSendTest, AClosedPortPausesWithoutAMessageAndReopeningSendsTheNextSlot) {
    auto& device = openDevice();
    DeviceLog log(device);
    setSlot(1, "A", false);
    setSlot(2, "B", false);
    // At a 1500 ms interval, the port can be closed after the first byte and before the second is
    // due.
    clickLoopSend("1500");
    ASSERT_TRUE(serveUntil([&] { return log.size() == 1; }));
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    serveFor(1800ms);  // the interval runs out meanwhile
    // The tick came due while the port was closed and is held, not consumed or cleared.
    EXPECT_EQ(g_bTick, 1);
    EXPECT_TRUE(loopTicked());
    EXPECT_TRUE(tk::modal_seam::Boxes().empty());
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    const auto reopened = Clock::now();
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 2; }));
    // B must follow the reopening within a second; waiting a fresh 1500 ms interval would fail
    // this.
    EXPECT_LT(Clock::now() - reopened, 1000ms) << "waited for a new interval";
    EXPECT_EQ(log.bytes().substr(0, 2), "AB");
    stopLoopSend();
}

TEST_F(LoopSendTest, TickingItWhileAutoSendRunsStopsAutoSend) {
    auto& device = openDevice();
    DeviceLog log(device);
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "1");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "0");
    // Text mode is made sure of, so the send edit's X goes out as the character X.
    if (dlg_->m_bHexSend == 1) tk::testing::Click(*dlg_, IDC_HEX_SEND);
    dlg_->m_editSend.SetWindowText("X");
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 3; }));
    setSlot(1, "L", false);
    clickLoopSend("20");
    // The loop-send click stops the running auto-send, unticks its box and locks it.
    EXPECT_EQ(dlg_->m_bAutoSend, 0);
    EXPECT_EQ(box(*dlg_, IDC_AUTO_SEND).GetCheck(), 0);
    EXPECT_FALSE(enabled(IDC_AUTO_SEND));
    EXPECT_EQ(pane(kMessagePane), "循环发送中...");
    const std::size_t before = g_comPort.m_nTxTotal;
    ASSERT_TRUE(serveUntil([&] { return log.size() >= before + 5; }));
    EXPECT_FALSE(enabled(IDC_AUTO_SEND));
    stopLoopSend();
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    EXPECT_TRUE(serveUntil([&] { return !dlg_->m_autoThreads.AnyRunning(); }));
    expectQuiet(log);
    // At most the auto-send write in flight at the takeover; then only slots.
    const std::string sent = log.bytes();
    const std::size_t firstL = sent.find('L');
    ASSERT_NE(firstL, std::string::npos);
    // At most the one auto-send write in flight at the takeover may come before the first L.
    EXPECT_LE(firstL, before + 1) << sent;
    EXPECT_EQ(sent.find('X', firstL), std::string::npos) << sent;
}

TEST_F(LoopSendTest, AThreadThatCannotBeMadeLeavesAutoSendStoppedAndNothingLocked) {
    auto& device = openDevice();
    DeviceLog log(device);
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "1");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "0");
    dlg_->m_editSend.SetWindowText("58");
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    ASSERT_EQ(text(IDC_AUTO_COUNT), "不限");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 2; }));
    // A HEX slot whose byte is L, so any send from it would show in the log.
    setSlot(1, "4C", true);

    // Makes the next thread creation fail, which is the loop sender's, after the auto-send has
    // already been stopped.
    tk::FailNextThreadCreations(1);
    clickLoopSend("20");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"循环发送线程建立失败!"});
    EXPECT_FALSE(loopTicked());
    EXPECT_EQ(g_extendPanel.m_bLoopSend, 0);
    EXPECT_EQ(dlg_->m_bAutoSend, 0);  // the auto-send it stopped stays stopped
    EXPECT_EQ(box(*dlg_, IDC_AUTO_SEND).GetCheck(), 0);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    expectRestored();
    EXPECT_TRUE(serveUntil([&] { return !dlg_->m_autoThreads.AnyRunning(); }));
    expectSendersGone();
    expectQuiet(log);
    EXPECT_EQ(log.bytes().find('L'), std::string::npos);
}

TEST_F(LoopSendTest, AnIntervalBelowTheFloorIsRaisedAndLettersAreRefused) {
    auto& device = openDevice();
    DeviceLog log(device);
    setSlot(1, "A", false);
    // The checks below assume a 10 ms floor, which holds with a timer resolution of 1.
    ASSERT_EQ(g_nTimerRes, 1u);
    // Below the floor, empty, zero, and numbers too large for a 32-bit signed value or any integer
    // type: each is replaced by the floor, 10.
    for (std::string interval : {"5", "", "0", "2147483648", "99999999999999999999"}) {
        clickLoopSend(interval);
        EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_LOOP_INTERVAL), "10") << interval;
        EXPECT_EQ(g_extendPanel.m_nLoopInterval, 10u) << interval;
        stopLoopSend();
    }
    // Letters, a sign or a leading blank: each is refused with a message, and nothing is locked or
    // started.
    for (std::string interval : {"12a", "-5", " 10", "abc"}) {
        tk::modal_seam::ClearRecords();
        clickLoopSend(interval);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"间隔时间须为一正整数"}) << interval;
        EXPECT_FALSE(loopTicked()) << interval;
        EXPECT_EQ(g_extendPanel.m_bLoopSend, 0);
        EXPECT_TRUE(g_extendPanel.GetDlgItem(IDC_LOOP_INTERVAL)->IsWindowEnabled());
        EXPECT_TRUE(enabled(IDC_AUTO_SEND));
        EXPECT_EQ(g_extendPanel.m_loopThreads.Count(), 0u);
    }
    expectQuiet(log);
}

// Switched on again while the sender of the run before is still inside a
// long write: that sender finishes its write and sends nothing more; the new
// one sends only once it has returned.
TEST_F(LoopSendTest, ARestartDuringALongSendLeavesOneSender) {
    auto& device = openDevice();
    const std::string big(100000, 'x');
    // A slot of 100 000 characters fills the pty, so the first write blocks until the device is
    // read.
    setSlot(1, big, false);
    clickLoopSend("10");
    serveFor(300ms);  // the first write is blocked in the full pty
    clickLoopSend();
    setSlot(1, "N", false);
    clickLoopSend();
    ASSERT_TRUE(loopTicked());
    // The old sender, still inside its write, is counted beside the new one.
    EXPECT_EQ(g_extendPanel.m_loopThreads.Count(), 2u);
    serveFor(100ms);
    // Nothing has been counted yet: the blocked write has not returned, and the new sender must
    // not write before it does.
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u) << "the new sender wrote beside the old one";
    // The log is made only now, so until here nothing has read the device.
    DeviceLog log(device);
    ASSERT_TRUE(serveUntil([&] { return log.size() >= big.size() + 3; }, 20000));
    stopLoopSend();
    expectQuiet(log);
    const std::string sent = log.bytes();
    EXPECT_EQ(sent.substr(0, big.size()), big);
    // Everything after the big write is N, so the old sender sent nothing more.
    EXPECT_EQ(sent.substr(big.size()), std::string(sent.size() - big.size(), 'N'));
}

TEST_F(LoopSendTest, QuickSwitchesWhileSendingLeaveNothingBehind) {
    auto& device = openDevice();
    DeviceLog log(device);
    setSlot(1, "A", false);
    // Slot 3 goes out in HEX as the byte A, the same byte as slot 1, so every byte sent must be A,
    // whichever slot is picked.
    setSlot(3, "41", true);
    g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, "10");
    for (int i = 0; i < 200; ++i) {
        clickLoopSend();
        ASSERT_TRUE(loopTicked()) << i;
        // Every other round serves events, and every fifth waits just past the 10 ms interval, so
        // some sends do happen between the switches.
        if (i % 2 == 0) tk::testing::ProcessEvents();  // now and then a request is served
        if (i % 5 == 0) serveFor(12ms);
        clickLoopSend();
        ASSERT_FALSE(loopTicked()) << i;
    }
    // The loop did send something, so the checks below cover real sends.
    EXPECT_GT(g_comPort.m_nTxTotal, 0u);
    expectSendersGone();
    expectQuiet(log);
    expectRestored();
    EXPECT_EQ(log.bytes().find_first_not_of('A'), std::string::npos) << log.bytes();
}

TEST_F(LoopSendTest, ClosingTheWindowMidRunEndsTheSenderAndItsTimer) {
    auto& device = openDevice();
    DeviceLog log(device);
    setSlot(1, "A", false);
    clickLoopSend("10");
    ASSERT_TRUE(serveUntil([&] { return log.size() >= 3; }));
    const auto closing = Clock::now();
    // Closes the window mid-run; it must return promptly, with the timer, the tick, the flag and
    // the threads all cleared.
    stop();
    EXPECT_LT(Clock::now() - closing, 2s);
    EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
    EXPECT_EQ(g_bTick, 0);
    EXPECT_EQ(g_extendPanel.m_bLoopSend, 0);
    EXPECT_EQ(g_extendPanel.m_loopThreads.Count(), 0u);
    const std::size_t sent = log.size();
    // A plain sleep, not served events, because the window is gone; the log must not grow
    // meanwhile.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.size(), sent);
}

TEST_F(LoopSendTest, ClosingTheWindowDuringALongSendNeverHangs) {
    // With 300 ms served, the write is blocked in the full pty; with 0 ms, the window closes right
    // after the click.
    for (auto served : {300ms, 0ms}) {
        openDevice();
        setSlot(1, std::string(100000, 'x'), false);
        clickLoopSend("1000");
        serveFor(served);
        const auto closing = Clock::now();
        stop();
        EXPECT_LT(Clock::now() - closing, 3s) << served.count();
        EXPECT_EQ(platform::TimerService::instance().pendingCount(), 0u);
        EXPECT_EQ(g_extendPanel.m_loopThreads.Count(), 0u);
    }
}

}  // namespace
