// Line lists, their coupling and refusals, port switching and the panes.
#include "platform/toolkit/testing/test_driver.h"
#include "platform/serial/serial_device.h"
#include "port/com_port.h"
#include "port/main_window_link.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;

TEST_F(TerminalTest, BaudIndicesSetTheirRate) {
    bind(1);
    CTerminalDlg& dlg = start();
    struct Case {
        int index;
        std::uint32_t rate;
        const char* pane;
    } cases[] = {{14, 256000, " 256000bps  8  None  1"},
                 {15, 230400, " 230400bps  8  None  1"},
                 {6, 9600, " 9600bps  8  None  1"},
                 {0, 110, " 110bps  8  None  1"},
                 {17, 921600, " 921600bps  8  None  1"}};
    for (const Case& c : cases) {
        tk::testing::ChooseComboItem(dlg, IDC_BAUD, c.index);
        EXPECT_EQ(g_comPort.m_dwBaudRate, c.rate) << c.index;
        EXPECT_EQ(dlg.m_nBaudSel, c.index);
        EXPECT_EQ(g_comPort.DeviceSettings().value().baudRate, c.rate);
        EXPECT_EQ(pane(kLinePane), c.pane);
    }
}

TEST_F(TerminalTest, DataBitsAndStopBitsCoupleAsTheHardwareDoes) {
    CTerminalDlg& dlg = start();  // closed: every change is accepted
    struct Step {
        int list, index;
        int dataBitsSel, stopBitsSel;
        const char* pane;
    } steps[] = {
        {IDC_STOPBITS, 2, 3, 2, " 1200bps  8  None  2"},
        {IDC_DATABITS, 0, 0, 1, " 1200bps  5  None  1.5"},  // 5 with "2" moves to "1.5"
        {IDC_DATABITS, 2, 2, 0, " 1200bps  7  None  1"},    // others with "1.5" move to "1"
        {IDC_STOPBITS, 1, 0, 1, " 1200bps  5  None  1.5"},  // "1.5" moves data bits to 5
        {IDC_STOPBITS, 2, 0, 2, " 1200bps  5  None  2"},    // "2" leaves 5 alone
        {IDC_PARITY, 3, 0, 2, " 1200bps  5  Mark  2"},
    };
    for (const Step& s : steps) {
        tk::testing::ChooseComboItem(dlg, s.list, s.index);
        EXPECT_EQ(dlg.m_nDataBitsSel, s.dataBitsSel) << s.pane;
        EXPECT_EQ(dlg.m_nStopBitsSel, s.stopBitsSel) << s.pane;
        EXPECT_EQ(dlg.m_comboStopBits.GetCurSel(), s.stopBitsSel) << s.pane;
        EXPECT_EQ(pane(kLinePane), s.pane);
    }
    EXPECT_EQ(g_comPort.m_nByteSize, 5);
    EXPECT_EQ(g_comPort.m_nStopBits, 2);
    EXPECT_EQ(g_comPort.m_nParity, 3);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(TerminalTest, RefusedChangesWhileOpenAreUndone) {
    auto& device = bind(2);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    tk::testing::ChooseComboItem(dlg, IDC_DATABITS, 0);  // 5 data bits, 1 stop bit: fine
    tk::testing::ChooseComboItem(dlg, IDC_STOPBITS, 2);  // 5 with 2: refused
    EXPECT_EQ(boxTexts().back(), "设置参数失败!");
    EXPECT_EQ(dlg.m_comboStopBits.GetCurSel(), 0);
    EXPECT_EQ(dlg.m_nStopBitsSel, 0);
    EXPECT_EQ(g_comPort.m_nStopBits, 0);
    EXPECT_EQ(pane(kLinePane), " 1200bps  5  None  1");

    // A device that has gone refuses a new rate; the list goes back. (The
    // window is kept from learning of the hang-up, which would close the
    // port: here the dead device only stands for one that refuses.)
    SetMainWindowPost(nullptr);
    device.closeMaster();
    tk::testing::ChooseComboItem(dlg, IDC_BAUD, 14);
    EXPECT_EQ(boxTexts().back(), "当前串口不支持波特率256000！");
    EXPECT_EQ(dlg.m_comboBaud.GetCurSel(), 3);
    EXPECT_EQ(g_comPort.m_dwBaudRate, 1200u);
    EXPECT_EQ(pane(kLinePane), " 1200bps  5  None  1");

    // So do data bits and parity: the lists show the setting still in force.
    tk::testing::ChooseComboItem(dlg, IDC_DATABITS, 3);
    EXPECT_EQ(boxTexts().back(), "设置参数失败!");
    EXPECT_EQ(dlg.m_comboDataBits.GetCurSel(), 0);
    EXPECT_EQ(dlg.m_nDataBitsSel, 0);
    EXPECT_EQ(g_comPort.m_nByteSize, 5);
    tk::testing::ChooseComboItem(dlg, IDC_PARITY, 2);
    EXPECT_EQ(boxTexts().back(), "设置参数失败!");
    EXPECT_EQ(dlg.m_comboParity.GetCurSel(), 0);
    EXPECT_EQ(dlg.m_nParitySel, 0);
    EXPECT_EQ(g_comPort.m_nParity, 0);
    EXPECT_EQ(pane(kLinePane), " 1200bps  5  None  1");
}

TEST_F(TerminalTest, PortSwitching) {
    auto& first = bind(3);
    bind(4);
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.m_strPortName, "COM3");

    // The open port chosen again: nothing is reopened.
    const auto* before = g_comPort.m_pWatcher.get();
    tk::testing::ChooseComboItem(dlg, IDC_PORT, 0);
    EXPECT_EQ(g_comPort.m_pWatcher.get(), before);

    // Another port while open: the old one closes, the new one opens.
    tk::testing::ChooseComboItem(dlg, IDC_PORT, 1);
    EXPECT_EQ(g_comPort.m_strPortName, "COM4");
    EXPECT_EQ(pane(kPortPane), " COM4 已打开");
    platform::SerialDevice probe;
    EXPECT_TRUE(probe.open(first.slavePath()).ok());
    probe.close();

    // The button closes; a port change while closed only renames.
    tk::testing::Click(dlg, IDC_OPEN);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
    EXPECT_EQ(pane(kPortPane), " COM4 已关闭");
    tk::testing::ChooseComboItem(dlg, IDC_PORT, 0);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
    EXPECT_EQ(pane(kPortPane), " COM3 已关闭");
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
    EXPECT_EQ(dlg.m_nPortSel, 0);

    tk::testing::Click(dlg, IDC_OPEN);
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(pane(kPortPane), " COM3 已打开");
    tk::testing::ProcessEvents();
    tk::Window* focus = tk::Window::GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDlgCtrlID(), IDC_RECEIVE);
}

// The keys on the closed list reach every entry, each step a choice.
TEST_F(TerminalTest, ArrowKeysOnTheClosedListReachEveryRate) {
    CTerminalDlg& dlg = start();  // closed: every rate is accepted
    tk::testing::Focus(dlg, IDC_BAUD);
    tk::testing::PressKey(tk::VK_HOME);
    EXPECT_EQ(dlg.m_nBaudSel, 0);
    for (int i = 0; i < 17; ++i) tk::testing::PressKey(tk::VK_DOWN);
    EXPECT_EQ(dlg.m_nBaudSel, 17);
    EXPECT_EQ(g_comPort.m_dwBaudRate, 921600u);
    EXPECT_EQ(pane(kLinePane), " 921600bps  8  None  1");
    tk::testing::PressKey(tk::VK_UP);
    EXPECT_EQ(dlg.m_nBaudSel, 16);
    EXPECT_EQ(dlg.m_comboBaud.GetCurSel(), 16);
}

TEST_F(TerminalTest, LinePaneAtNineThousandSixHundred) {
    CTerminalDlg& dlg = start();
    tk::testing::ChooseComboItem(dlg, IDC_BAUD, 6);
    EXPECT_EQ(pane(kLinePane), " 9600bps  8  None  1");
}

}  // namespace
