// Start-up on a port another program holds. Linux only: under Wine a second
// open of a COM port succeeds (Wine has no exclusive open, see
// WINE-NOTES.md), so the Windows build cannot be shown refusing it there.
#include "platform/serial/serial_device.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;

TEST_F(TerminalTest, ComesUpWhenTheListedPortCannotBeOpened) {
    auto& held = bind(3);
    platform::SerialDevice otherProgram;
    ASSERT_TRUE(otherProgram.open(held.slavePath()).ok());
    CTerminalDlg& dlg = start();
    EXPECT_EQ(dlg.m_comboPort.GetCount(), 1);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(pane(kPortPane), " COM3 打开失败");
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"当前串口已被占用!"});

    // Once the other program lets go, the button opens it.
    otherProgram.close();
    tk::testing::Click(dlg, IDC_OPEN);
    EXPECT_EQ(pane(kPortPane), " COM3 已打开");
}

}  // namespace
