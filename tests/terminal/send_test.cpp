// The send path: what goes out in each mode, the kept texts, clear, hints,
// and HEX input cleaning.
#include <thread>

#include "platform/toolkit/button.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hex_input.h"
#include "terminal/send_path.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;

// Tests the send path end to end through an opened device: the bytes that reach it in HEX and text
// mode, the Tx counter and its pane, sends with a closed or vanished port, the busy caption rule,
// the text each mode keeps, the clear prompt, focus hints, Ctrl+Enter and HEX input cleaning.
// SendTest adds setHexMode, which clicks the HEX box only when m_bHexSend (1 for HEX) differs from
// the wanted mode, because each click toggles it.
class SendTest : public TerminalTest {
protected:
    void setHexMode(bool hex) {
        if ((dlg_->m_bHexSend == 1) != hex) tk::testing::Click(*dlg_, IDC_HEX_SEND);
    }
};

TEST_F(SendTest, WhatGoesOutInEachMode) {
    auto& device = openDevice();
    struct Case {
        bool hex;
        std::string text;
        // In HEX mode digits pair into bytes across spaces, so "1 2 3" gives 0x12 and the lone
        // last digit is not sent; text mode sends the bytes the table gives for each text.
        std::string sent;
    } cases[] = {
        {true, "01 02 03", "\x01\x02\x03"},
        {false, "01 02 03", "01 02 03"},
        {true, "1 2 3", "\x12"},
        {true, "a1B2", "\xA1\xB2"},
        {false, "打开串口", "\xB4\xF2\xBF\xAA\xB4\xAE\xBF\xDA"},
        {false, "a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases) {
        setHexMode(c.hex);
        dlg_->m_editSend.SetWindowText(c.text);
        // The counter is reset each case so the pane shows only this send's bytes.
        g_comPort.m_nTxTotal = 0;
        tk::testing::Click(*dlg_, IDC_SEND);
        EXPECT_EQ(device.readExactly(c.sent.size()), c.sent) << c.text;
        EXPECT_EQ(g_comPort.m_nTxTotal, c.sent.size()) << c.text;
        EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:" + std::to_string(c.sent.size()));
    }
    // An empty text: a write of nothing, and the pane is refreshed.
    g_statusBar.SetText(kCounterPane, "stale");
    g_comPort.m_nTxTotal = 0;
    dlg_->m_editSend.SetWindowText("");
    tk::testing::Click(*dlg_, IDC_SEND);
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:0");
}

TEST_F(SendTest, ClosedPortSendsNothing) {
    auto& device = openDevice();
    tk::testing::Click(*dlg_, IDC_OPEN);  // closes
    // The counter and pane are preset so that finding them unchanged after the click shows nothing
    // was written or refreshed.
    g_comPort.m_nTxTotal = 5;
    g_statusBar.SetText(kCounterPane, "as it was");
    dlg_->m_editSend.SetWindowText("41");
    tk::testing::Click(*dlg_, IDC_SEND);
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 5u);
    EXPECT_EQ(pane(kCounterPane), "as it was");
}

TEST(SendRules, BusyCaptionOnlyForLongManualWrites) {
    // The limit sits exactly between 960 and 961 bytes at 9600, and a nonzero first argument
    // (auto-send) never shows busy, whatever the size.
    EXPECT_TRUE(SendShowsBusy(0, 961, 9600));
    EXPECT_FALSE(SendShowsBusy(0, 960, 9600));
    EXPECT_FALSE(SendShowsBusy(1, 100000, 9600));  // never during auto-send
}

TEST_F(SendTest, LongWriteLeavesTheButtonIdleAgain) {
    auto& device = openDevice();
    tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, 6);  // 9600
    setHexMode(false);
    // 961 bytes at 9600 is just past the busy limit; once the write ends the button must show its
    // idle caption and be enabled again.
    dlg_->m_editSend.SetWindowText(std::string(961, 'x'));
    tk::testing::Click(*dlg_, IDC_SEND);
    EXPECT_EQ(device.readExactly(961).size(), 961u);
    EXPECT_EQ(text(IDC_SEND), "发送");
    EXPECT_TRUE(dlg_->m_btnSend.IsWindowEnabled());
}

TEST_F(SendTest, EachModeKeepsItsOwnText) {
    start();
    tk::testing::Click(*dlg_, IDC_HEX_SEND);  // to text mode
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    tk::testing::TypeText("abc");
    tk::testing::Click(*dlg_, IDC_HEX_SEND);  // to HEX
    // Switching to HEX shows that mode's own text, empty at first; each switch keeps the edit's
    // text in m_strTxText or m_strTxHex and loads the other.
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "");
    tk::testing::TypeText("41");
    tk::testing::Click(*dlg_, IDC_HEX_SEND);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "abc");
    tk::testing::Click(*dlg_, IDC_HEX_SEND);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "41");
    EXPECT_EQ(dlg_->m_strTxText, "abc");
    EXPECT_EQ(dlg_->m_strTxHex, "41");
}

TEST_F(SendTest, ClearAsksAndResetsTxOnly) {
    start();
    dlg_->m_editSend.SetWindowText("12 34");
    dlg_->m_strTxHex = "12 34";
    g_comPort.m_nRxTotal = 4;
    g_comPort.m_nTxTotal = 8;
    tk::modal_seam::ClearRecords();
    // The Cancel answer is queued before the click. Cancel keeps the text but still zeroes Tx, and
    // Rx is left alone.
    tk::modal_seam::QueueBoxAnswer(tk::IDCANCEL);
    tk::testing::Click(*dlg_, IDC_CLEAR_SEND);
    auto boxes = tk::modal_seam::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "清空发送区？");
    EXPECT_EQ(boxes[0].text, "\"确定\"确认清空发送区 \n\"取消\"仅复位发送计数");
    EXPECT_EQ(boxes[0].type, tk::MB_OKCANCEL | tk::MB_ICONQUESTION);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "12 34");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_EQ(g_comPort.m_nRxTotal, 4u);
    EXPECT_EQ(pane(kCounterPane), " Rx:4  Tx:0");

    // OK clears both the edit and the kept HEX text.
    tk::modal_seam::QueueBoxAnswer(tk::IDOK);
    tk::testing::Click(*dlg_, IDC_CLEAR_SEND);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "");
    EXPECT_EQ(dlg_->m_strTxHex, "");

    tk::modal_seam::ClearRecords();  // an empty edit: nothing to ask
    tk::testing::Click(*dlg_, IDC_CLEAR_SEND);
    EXPECT_TRUE(tk::modal_seam::Boxes().empty());
}

TEST_F(SendTest, FocusHints) {
    start();
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    // Each control sets its own hint in the message pane, and a control without one brings back
    // the default text.
    EXPECT_EQ(pane(kMessagePane), "Ctrl+Enter 换行");
    tk::testing::Focus(*dlg_, IDC_AUTO_COUNT);
    EXPECT_EQ(pane(kMessagePane), " 不限次数输入0");
    tk::testing::Focus(*dlg_, IDC_PORT);
    EXPECT_EQ(pane(kMessagePane), "Telvarindo v1.2");
}

TEST_F(SendTest, CtrlEnterMakesALineThatGoesOutAsCrLf) {
    auto& device = openDevice();
    setHexMode(false);
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    tk::testing::TypeText("a");
    // Ctrl+Enter adds a line break without sending; plain Enter sends, and the break goes out as
    // CR LF, four bytes in all.
    tk::testing::PressKey(tk::VK_RETURN, tk::MOD_CONTROL);
    tk::testing::TypeText("b");
    EXPECT_EQ(device.readAvailable(50ms), "");  // Ctrl+Enter did not send
    tk::testing::PressKey(tk::VK_RETURN);
    EXPECT_EQ(device.readExactly(4), "a\r\nb");
}

TEST(HexInput, CleaningKeepsOnlyHexInput) {
    struct Case {
        std::string typed, cleaned;
    } cases[] = {
        {"12 ab", "12 ab"},     {"12g", "12"},        {"0x12", "12"},   {"00x1", "01"},
        {"1x2", "12"},          {"\n12", "12"},       {"x12", "12"},    {"12\n34", "12 34"},
        {"12\r\n34", "12 34"},  {"1\xB0\xA1" "2", "12"}, {"1\xB0" "A2", "12"},
        {"", ""},
    };
    // "0x" prefixes and stray x are dropped ("00x1" gives "01"), a line break becomes one space
    // unless it leads, and a high byte is dropped with the byte after it, even a hex digit
    // ("1\xB0A2" gives "12").
    for (const Case& c : cases) EXPECT_EQ(CleanHexText(c.typed), c.cleaned) << c.typed;
}

TEST_F(SendTest, TypingNonHexInHexModeWarnsAndStepsBack) {
    start();
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    tk::testing::TypeText("12");
    tk::modal_seam::ClearRecords();
    // A typed g is not hex: one warning box appears, the edit goes back to "12" with the caret at
    // 2, and the kept HEX text stays the same.
    tk::testing::TypeText("g");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kHexWarning});
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "12");
    int start = -1, end = -1;
    dlg_->m_editSend.GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(dlg_->m_strTxHex, "12");

    // Ctrl+Enter's line break: its CR is not HEX input, so it warns and goes.
    tk::modal_seam::ClearRecords();
    tk::testing::PressKey(tk::VK_RETURN, tk::MOD_CONTROL);
    EXPECT_EQ(boxTexts().size(), 1u);
    // Cleaning turns the break into a space, so the edit ends as "12 " after a single warning.
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "12 ");
}

TEST_F(SendTest, LargeTextAndAVanishingDevice) {
    auto& device = openDevice();
    tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, 17);  // 921600
    setHexMode(false);
    // Megabytes of pasted lines. (One line of megabytes is beyond the
    // ordinary multi-line edit's layout: noted as a known limit.)
    std::string big;
    while (big.size() < 3 * 1024 * 1024) big += std::string(78, 'z') + "\r\n";
    // Lines of 78 'z' plus CR LF are added until the text reaches 3 MiB; the reader drains the
    // device on its own thread while the click is still sending.
    dlg_->m_editSend.SetWindowText(big);
    std::string got;
    std::thread reader([&] { got = device.readExactly(big.size(), 20s); });
    tk::testing::Click(*dlg_, IDC_SEND);
    reader.join();
    EXPECT_EQ(got.size(), big.size());

    // After the device end closes, a send must return with the window still open and the button
    // caption idle.
    device.closeMaster();
    dlg_->m_editSend.SetWindowText("more");
    tk::testing::Click(*dlg_, IDC_SEND);  // fails quietly
    EXPECT_TRUE(dlg_->IsWindow());
    EXPECT_EQ(text(IDC_SEND), "发送");
}

}  // namespace
