// Start-up, keyboard rules and the start-up screenshot of the terminal window.
#include <filesystem>

#include "platform/toolkit/button.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/pacing.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;

// No port is bound: the list stays empty and no open is attempted, so no box is shown.
TEST_F(TerminalTest, ComesUpWithoutAnyPort) {
    CTerminalDlg& dlg = start();
    EXPECT_EQ(dlg.m_comboPort.GetCount(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, "");
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(pane(kPortPane), " 未发现串口");
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
    EXPECT_TRUE(boxTexts().empty());  // nothing to open, nothing tried
    // Even without a port, the line pane shows the default line settings.
    EXPECT_EQ(pane(kLinePane), " 1200bps  8  None  1");
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:0");
    EXPECT_EQ(pane(kMessagePane), "Telvarindo v1.2");
    EXPECT_EQ(dlg.m_bHexSend, 1);
    EXPECT_EQ(dlg.m_bHexShow, 1);
    EXPECT_EQ(dynamic_cast<tk::Button*>(dlg.GetDlgItem(IDC_HEX_SHOW))->GetCheck(), 1);
    EXPECT_EQ(dynamic_cast<tk::Button*>(dlg.GetDlgItem(IDC_EXTEND))->GetCheck(), 0);
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    EXPECT_EQ(text(IDC_AUTO_INTERVAL), "1000");
    EXPECT_EQ(g_nTimerRes, 1u);
}

// The ports are bound out of order. They are listed by number, so COM12 comes after COM3, and the
// first one listed is opened at the default 1200 baud.
TEST_F(TerminalTest, ListsPortsInAscendingOrderAndOpensTheFirst) {
    bind(12);
    bind(3);
    bind(40);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(dlg.m_comboPort.GetCount(), 3);
    EXPECT_EQ(dlg.m_comboPort.GetLBText(0), "COM3");
    EXPECT_EQ(dlg.m_comboPort.GetLBText(1), "COM12");
    EXPECT_EQ(dlg.m_comboPort.GetLBText(2), "COM40");
    EXPECT_EQ(dlg.m_nPortCount, 3);
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
    EXPECT_EQ(pane(kPortPane), " COM3 已打开");
    EXPECT_EQ(text(IDC_OPEN), "关闭串口");
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(g_comPort.m_dwBaudRate, 1200u);
}

// Events are processed after each Escape, so a close that had been posted would already have
// hidden the window before the check.
TEST_F(TerminalTest, EscapeNeverClosesTheWindowButItsCloseButtonDoes) {
    CTerminalDlg& dlg = start();
    for (int id : {IDC_PORT, IDC_SEND_TEXT, IDC_RECEIVE, IDC_OPEN}) {
        tk::testing::Focus(dlg, id);
        tk::testing::PressKey(tk::VK_ESCAPE);
        tk::testing::ProcessEvents();
        EXPECT_TRUE(dlg.IsWindowVisible()) << id;
    }
    dlg.SendMessage(tk::WM_CLOSE);
    tk::testing::ProcessEvents();
    EXPECT_FALSE(dlg.IsWindowVisible());
}

// COM5 is bound and opened; settle() lets the port's watcher start before anything is sent.
TEST_F(TerminalTest, EnterSendsFromEveryControlButTheReceiveDisplay) {
    auto& device = bind(5);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    settle();
    // With hex send on, "41 42" goes out as the two bytes 0x41 0x42, which the device reads as
    // "AB".
    dlg.m_editSend.SetWindowText("41 42");  // HEX mode by default
    struct Case {
        int id;
        bool sends;
    } cases[] = {{IDC_PORT, true},   {IDC_OPEN, true},     {IDC_HEX_SHOW, true},
                 {IDC_SEND, true},   {IDC_RECEIVE, false}, {IDC_SEND_TEXT, true}};
    for (const Case& c : cases) {
        tk::testing::Focus(dlg, c.id);
        tk::testing::PressKey(tk::VK_RETURN);
        tk::testing::ProcessEvents();
        // Each Enter's bytes are read off before the next control is tried, so a send is checked
        // against the control that caused it.
        EXPECT_EQ(device.readAvailable(100ms), c.sends ? "AB" : "") << c.id;
    }
    EXPECT_EQ(dlg.m_editSend.GetWindowText(), "41 42");  // Enter made no line

    // With the port closed nothing is sent and the counters stay.
    g_comPort.Close();
    // The counter is zeroed so that any send after the close would show as a count above zero.
    g_comPort.m_nTxTotal = 0;
    tk::testing::Focus(dlg, IDC_SEND);
    tk::testing::PressKey(tk::VK_RETURN);
    EXPECT_EQ(device.readAvailable(100ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
}

// The caret is placed inside the text first, so only Ctrl+A can produce a selection from 0 to 4.
// The unchanged text shows that no 'A' was typed.
TEST_F(TerminalTest, CtrlASelectsTheWholeSendText) {
    CTerminalDlg& dlg = start();
    tk::testing::Focus(dlg, IDC_SEND_TEXT);
    tk::testing::TypeText("0102");
    dlg.m_editSend.SetSel(1, 1);
    tk::testing::PressKey('A', tk::MOD_CONTROL);
    // These locals hide the fixture's start() for the rest of the test.
    int start = -1, end = -1;
    dlg.m_editSend.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(dlg.m_editSend.GetWindowText(), "0102");
}

TEST_F(TerminalTest, StartUpScreenshotShowsEveryControl) {
    bind(3);
    CTerminalDlg& dlg = start();
    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string path = std::string(SCREENSHOT_DIR) + "/terminal_startup.png";
    ASSERT_TRUE(tk::testing::GrabWindow(dlg, path));
    // A PNG of more than 1000 bytes shows that something was drawn and written.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    // Every control of the template stands inside the client area.
    tk::Rect client = dlg.GetClientRect();
    for (const auto& control : dlg.GetTemplate().controls) {
        tk::Window* window = dlg.GetDlgItem(control.id);
        ASSERT_NE(window, nullptr) << control.id;
        tk::Rect r = window->GetWindowRect();
        // The control's rectangle is turned into client coordinates, so that it can be compared
        // with the client rectangle.
        dlg.ScreenToClient(&r);
        EXPECT_GE(r.left, client.left) << control.id;
        EXPECT_LE(r.right, client.right) << control.id;
        EXPECT_LE(r.bottom, client.bottom) << control.id;
    }
}

}  // namespace
