// The extension panel: its start-up values, the preset slots, the newline
// option, its keys and tab order.
#include <algorithm>
#include <chrono>

#include "panel/extend_panel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog_units.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/hex_input.h"
#include "terminal/pacing.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;

class PanelTest : public TerminalTest {
protected:
    // The window with a port open on a pty and the panel shown.
    testing_support::PtyPair& startWithPanel() {
        auto& device = bind(4);
        start();
        EXPECT_EQ(g_comPort.IsOpen(), 1);
        waitForWatcher(device);
        tk::testing::Click(*dlg_, IDC_EXTEND);
        EXPECT_TRUE(g_extendPanel.IsWindowVisible());
        tk::modal_seam::ClearRecords();
        g_comPort.m_nTxTotal = 0;
        return device;
    }
    // Bytes from the device that reach the window show the watcher is
    // running.
    static void waitForWatcher(testing_support::PtyPair& device) {
        for (int attempt = 0; attempt < 50 && g_comPort.m_nRxTotal == 0; ++attempt) {
            device.writeAll("\x55");
            tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal > 0; }, 100);
        }
        ASSERT_GT(g_comPort.m_nRxTotal, 0u);
        g_comPort.m_nRxTotal = 0;
    }
    static tk::Button& box(int id) {
        auto* button = dynamic_cast<tk::Button*>(g_extendPanel.GetDlgItem(id));
        EXPECT_NE(button, nullptr) << id;
        return *button;
    }
    // Slot n's text and HEX box as the settings load sets them: no click.
    static void setSlot(int n, const std::string& text, bool hex) {
        g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[n - 1], text);
        box(IDC_SLOT_HEX[n - 1]).SetCheck(hex ? tk::BST_CHECKED : tk::BST_UNCHECKED);
    }
    static std::string slotText(int n) {
        return g_extendPanel.GetDlgItemText(IDC_SLOT_TEXT[n - 1]);
    }
    static void clickSlot(int n) { tk::testing::Click(g_extendPanel, IDC_SLOT_SEND[n - 1]); }
    // The focused control, when it is one of the panel's.
    static int panelFocus() {
        tk::Window* focus = tk::Window::GetFocus();
        return focus && focus->GetParent() == &g_extendPanel ? focus->GetDlgCtrlID() : 0;
    }
    bool hexSendTicked() const {
        return dynamic_cast<tk::Button*>(dlg_->GetDlgItem(IDC_HEX_SEND))->GetCheck() ==
               tk::BST_CHECKED;
    }
};

TEST_F(PanelTest, StartsHiddenWithItsDefaults) {
    CTerminalDlg& dlg = start();
    ASSERT_TRUE(g_extendPanel.IsWindow());
    EXPECT_EQ(g_extendPanel.GetParent(), &dlg);
    EXPECT_EQ(g_pMainDlg, &dlg);
    EXPECT_FALSE(g_extendPanel.IsWindowVisible());
    EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_FILE_PATH), "要发送的文件");
    EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_FRAME_GAP), "500");
    EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_LOOP_INTERVAL), "1000");
    EXPECT_EQ(g_extendPanel.m_nFrameGap, 500u);
    EXPECT_EQ(g_extendPanel.m_bNewline, 0);
    EXPECT_EQ(box(IDC_NEWLINE).GetCheck(), tk::BST_UNCHECKED);
    EXPECT_EQ(box(IDC_LOOP_SEND).GetCheck(), tk::BST_UNCHECKED);
    for (int n = 1; n <= kSlotCount; ++n) {
        EXPECT_EQ(slotText(n), "") << n;
        EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_SLOT_SEND[n - 1]), std::to_string(n));
    }
}

// Every control of the panel with its caption and place (dialog units), as
// the panel is drawn; the slot rows follow one rule, 12 units apart.
TEST_F(PanelTest, EveryControlHasItsCaptionAndPlace) {
    start();
    struct Control {
        int id;
        const char* caption;  // nullptr: an edit, whose text is not a caption
        tk::Rect units;       // x, y, width, height
    };
    std::vector<Control> controls = {
        {IDC_EXT_GROUP, "扩展", {0, 2, 143, 396}},
        {IDC_NEWLINE, "自动换行", {5, 48, 40, 12}},
        {IDC_FRAME_GAP_LABEL, ",帧间最小间隔", {47, 50, 53, 8}},
        {IDC_FRAME_GAP, nullptr, {103, 48, 25, 11}},
        {IDC_FRAME_GAP_UNIT, "ms", {131, 49, 9, 8}},
        {-1, "HEX?        字符串           发送", {5, 78, 135, 8}},
        {IDC_LOOP_SEND, "循环发送以下数据", {5, 62, 73, 12}},
        {IDC_LOOP_INTERVAL, nullptr, {103, 62, 25, 11}},
        {IDC_LOOP_INTERVAL_LABEL, ",间隔", {79, 64, 21, 8}},
        {IDC_LOOP_INTERVAL_UNIT, "ms", {131, 63, 9, 8}},
        {IDC_FILE_PATH, nullptr, {5, 13, 134, 12}},
        {IDC_CHOOSE_FILE, "选择文件", {46, 29, 42, 14}},
        {IDC_SEND_FILE, "发送文件", {95, 29, 42, 14}},
    };
    std::vector<std::string> slotCaptions(kSlotCount);
    for (int n = 1; n <= kSlotCount; ++n) {
        const int y = 89 + 12 * (n - 1);
        slotCaptions[n - 1] = std::to_string(n);
        controls.push_back({IDC_SLOT_HEX[n - 1], "", {5, y + 1, 10, 10}});
        controls.push_back({IDC_SLOT_TEXT[n - 1], nullptr, {15, y, 106, 12}});
        controls.push_back({IDC_SLOT_SEND[n - 1], slotCaptions[n - 1].c_str(), {121, y, 19, 12}});
    }
    const tk::BaseUnits units = g_extendPanel.GetBaseUnits();
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        const tk::Rect pixels =
            tk::DluToPixels(c.units.left, c.units.top, c.units.right, c.units.bottom, units);
        if (c.id == -1) {  // a label without an id: as its template gives it
            const auto& all = g_extendPanel.GetTemplate().controls;
            auto label =
                std::find_if(all.begin(), all.end(), [](const auto& t) { return t.id == -1; });
            ASSERT_NE(label, all.end());
            EXPECT_EQ(label->caption, c.caption);
            EXPECT_EQ(tk::DluToPixels(label->x, label->y, label->cx, label->cy, units), pixels);
            continue;
        }
        tk::Window* control = g_extendPanel.GetDlgItem(c.id);
        ASSERT_NE(control, nullptr);
        if (c.caption) {
            EXPECT_EQ(control->GetWindowText(), c.caption);
        }
        tk::Rect placed = control->GetWindowRect();
        g_extendPanel.ScreenToClient(&placed);
        EXPECT_EQ(placed.left, pixels.left);
        EXPECT_EQ(placed.top, pixels.top);
        EXPECT_EQ(placed.Width(), pixels.Width());
        EXPECT_EQ(placed.Height(), pixels.Height());
    }
    EXPECT_EQ(g_extendPanel.GetTemplate().controls.size(), 13u + 3u * kSlotCount);
}

// Slot 1's HEX box has the id of the terminal window's 清空 (1041).
TEST_F(PanelTest, HexSlotIsCleanedFirstThenSent) {
    auto& device = startWithPanel();
    dlg_->m_strTxHex = "AA";
    setSlot(1, "12 3G", true);
    clickSlot(1);
    EXPECT_EQ(slotText(1), "12 3");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kHexWarning});
    EXPECT_EQ(panelFocus(), IDC_SLOT_TEXT[0]);
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);

    // The cleaned text goes out as the send edit sends it: digits pair
    // across blanks and the lone 3 at the end is dropped.
    clickSlot(1);
    EXPECT_EQ(device.readExactly(1), "\x12");
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 1u);
    EXPECT_EQ(dlg_->m_bHexSend, 1);
    EXPECT_TRUE(hexSendTicked());
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "12 3");
    EXPECT_EQ(boxTexts().size(), 1u);
    // Only the send edit took the slot's text; leaving HEX mode keeps it as
    // the HEX text.
    EXPECT_EQ(dlg_->m_strTxHex, "AA");
    tk::testing::Click(*dlg_, IDC_HEX_SEND);
    EXPECT_EQ(dlg_->m_strTxHex, "12 3");
}

TEST_F(PanelTest, TextSlotSwitchesTheTerminalToTextMode) {
    auto& device = startWithPanel();
    ASSERT_EQ(dlg_->m_bHexSend, 1);
    setSlot(2, "AT+RST\r", false);
    clickSlot(2);
    EXPECT_EQ(device.readExactly(7), "AT+RST\r");
    EXPECT_EQ(dlg_->m_bHexSend, 0);
    EXPECT_FALSE(hexSendTicked());
}

// Slot 11's HEX box has the id of the terminal window's 扩展 (1076).
TEST_F(PanelTest, TickingHexCleansTheSlotAndTypingIsCheckedAtOnce) {
    startWithPanel();
    setSlot(11, "hello", false);
    tk::testing::Click(g_extendPanel, IDC_SLOT_HEX[10]);
    EXPECT_EQ(slotText(11), "e");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kHexWarning});
    EXPECT_EQ(panelFocus(), IDC_SLOT_TEXT[10]);
    EXPECT_EQ(dlg_->m_bExtend, 1);  // the terminal's 扩展 was not touched

    tk::testing::TypeText("fZ");  // typed into the HEX slot: the Z goes at once
    EXPECT_EQ(slotText(11), "ef");
    EXPECT_EQ(boxTexts().size(), 2u);

    tk::testing::Click(g_extendPanel, IDC_SLOT_HEX[10]);  // unticked: nothing changes
    EXPECT_EQ(box(IDC_SLOT_HEX[10]).GetCheck(), tk::BST_UNCHECKED);
    EXPECT_EQ(slotText(11), "ef");
    EXPECT_EQ(boxTexts().size(), 2u);
    tk::testing::Focus(g_extendPanel, IDC_SLOT_TEXT[10]);
    tk::testing::TypeText("Z");  // a text slot takes anything
    EXPECT_EQ(slotText(11), "efZ");
}

TEST_F(PanelTest, EmptySlotEmptiesTheSendEditAndSendsNothing) {
    auto& device = startWithPanel();
    dlg_->m_editSend.SetWindowText("41 42");
    clickSlot(25);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "");
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_FALSE(hexSendTicked());
}

TEST_F(PanelTest, ClosedPortSlotSetsTheSendEditAndModeOnly) {
    auto& device = startWithPanel();
    tk::testing::Click(*dlg_, IDC_OPEN);  // closes
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    setSlot(3, "AT", false);
    clickSlot(3);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "AT");
    EXPECT_FALSE(hexSendTicked());
    setSlot(4, "41 42", true);
    clickSlot(4);
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "41 42");
    EXPECT_TRUE(hexSendTicked());
    EXPECT_EQ(dlg_->m_bHexSend, 1);
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
}

// Enter would send the send edit's text and Esc would end the panel, were
// they not kept in the panel.
TEST_F(PanelTest, EnterAndEscDoNothingInThePanel) {
    auto& device = startWithPanel();
    dlg_->m_editSend.SetWindowText("41");
    setSlot(1, "42", false);
    for (int id : {IDC_SLOT_TEXT[0], IDC_SLOT_SEND[0], IDC_SLOT_HEX[0], IDC_FRAME_GAP}) {
        tk::testing::Focus(g_extendPanel, id);
        tk::testing::PressKey(tk::VK_RETURN);
        tk::testing::PressKey(tk::VK_ESCAPE);
        EXPECT_EQ(panelFocus(), id);
    }
    EXPECT_EQ(device.readAvailable(50ms), "");
    EXPECT_TRUE(g_extendPanel.IsWindowVisible());
    EXPECT_TRUE(dlg_->IsWindow());
    EXPECT_EQ(slotText(1), "42");
}

TEST_F(PanelTest, NewlineTakesTheGapWithItsMinimum) {
    startWithPanel();
    const std::uint32_t savedRes = g_nTimerRes;
    struct Case {
        const char* typed;
        std::uint32_t resolution;
        const char* shown;
        std::uint32_t gap;
    } cases[] = {
        {"5", 1, "10", 10},   {"", 1, "10", 10},  {"750", 1, "750", 750},
        {"12", 15, "15", 15}, {"0", 1, "10", 10}, {"3000000000", 1, "10", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_nTimerRes = c.resolution;
        g_extendPanel.SetDlgItemText(IDC_FRAME_GAP, c.typed);
        tk::testing::Click(g_extendPanel, IDC_NEWLINE);
        EXPECT_EQ(g_extendPanel.m_bNewline, 1);
        EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_FRAME_GAP), c.shown);
        EXPECT_EQ(g_extendPanel.m_nFrameGap, c.gap);
        EXPECT_FALSE(g_extendPanel.GetDlgItem(IDC_FRAME_GAP)->IsWindowEnabled());
        tk::testing::Click(g_extendPanel, IDC_NEWLINE);  // off again
        EXPECT_EQ(g_extendPanel.m_bNewline, 0);
        EXPECT_TRUE(g_extendPanel.GetDlgItem(IDC_FRAME_GAP)->IsWindowEnabled());
    }
    g_nTimerRes = savedRes;
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(PanelTest, NewlineRefusesAGapThatIsNotDigits) {
    startWithPanel();
    g_extendPanel.m_nFrameGap = 500;
    g_extendPanel.SetDlgItemText(IDC_FRAME_GAP, "1a");  // pasted: the edit takes it
    tk::testing::Click(g_extendPanel, IDC_NEWLINE);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"间隔时间须为一正整数"});
    EXPECT_EQ(g_extendPanel.m_bNewline, 0);
    EXPECT_EQ(box(IDC_NEWLINE).GetCheck(), tk::BST_UNCHECKED);
    EXPECT_EQ(g_extendPanel.m_nFrameGap, 500u);
    EXPECT_TRUE(g_extendPanel.GetDlgItem(IDC_FRAME_GAP)->IsWindowEnabled());
    EXPECT_EQ(panelFocus(), IDC_FRAME_GAP);
    int start = -1, end = -1;
    dynamic_cast<tk::Edit*>(g_extendPanel.GetDlgItem(IDC_FRAME_GAP))->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
}

// Tab walks the panel's tab stops in template order, the file row and the
// loop-send controls included, and wraps.
TEST_F(PanelTest, TabFollowsTheTemplateOrder) {
    startWithPanel();
    std::vector<int> expected = {IDC_NEWLINE, IDC_FRAME_GAP};
    for (int n = 0; n < 10; ++n)
        expected.insert(expected.end(), {IDC_SLOT_HEX[n], IDC_SLOT_TEXT[n], IDC_SLOT_SEND[n]});
    expected.insert(expected.end(), {IDC_LOOP_SEND, IDC_LOOP_INTERVAL});
    for (int n = 10; n < kSlotCount; ++n)
        expected.insert(expected.end(), {IDC_SLOT_HEX[n], IDC_SLOT_TEXT[n], IDC_SLOT_SEND[n]});
    expected.insert(expected.end(), {IDC_FILE_PATH, IDC_CHOOSE_FILE, IDC_SEND_FILE, IDC_NEWLINE});
    tk::testing::Focus(g_extendPanel, IDC_SEND_FILE);
    std::vector<int> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        tk::testing::PressKey(tk::VK_TAB);
        visited.push_back(panelFocus());
    }
    EXPECT_EQ(visited, expected);
}

// Two slot HEX boxes share their ids with terminal controls: a HEX box's
// click while the terminal's 清空 or 扩展 holds the focus names no slot.
TEST_F(PanelTest, TerminalControlsWithSlotIdsNameNoSlot) {
    startWithPanel();
    setSlot(1, "zz", true);
    setSlot(11, "zz", true);
    for (int id : {IDC_CLEAR_SEND, IDC_EXTEND}) {
        tk::testing::Focus(*dlg_, id);
        ASSERT_EQ(tk::Window::GetFocus(), dlg_->GetDlgItem(id));
        g_extendPanel.SendMessage(tk::WM_COMMAND,
                                  tk::MakeWParam(static_cast<unsigned>(id), tk::BN_CLICKED));
    }
    EXPECT_EQ(slotText(1), "zz");
    EXPECT_EQ(slotText(11), "zz");
    EXPECT_TRUE(boxTexts().empty());
}

// Slot texts of 10 000 characters go out whole, in either mode.
TEST_F(PanelTest, LongSlotTexts) {
    auto& device = startWithPanel();
    std::string text;
    for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
    setSlot(5, text, false);
    EXPECT_EQ(slotText(5), text);
    clickSlot(5);
    EXPECT_EQ(device.readExactly(text.size()), text);

    std::string hex;
    while (hex.size() < 9999) hex += "5A ";
    setSlot(6, hex + "G", true);  // one bad character at the very end
    clickSlot(6);
    EXPECT_EQ(slotText(6), hex);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kHexWarning});
    clickSlot(6);
    EXPECT_EQ(device.readExactly(hex.size() / 3), std::string(hex.size() / 3, 'Z'));
}

}  // namespace
