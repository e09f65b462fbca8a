// A COM number bound to a port on another machine (a ser2net on loopback,
// its line a pseudo-terminal): opened by the window, bytes received and
// sent, and the server's end handled as the loss of the port in use.
#include <unistd.h>

#include <signal.h>

#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/support/ser2net_server.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using Entries = std::vector<std::string>;

class RemotePortWindowTest : public TerminalTest {
protected:
    // The bindings directory is shared by the suite: links go with the test.
    void TearDown() override {
        TerminalTest::TearDown();
        for (const auto& link : links_) ::unlink(link.c_str());
    }
    void bindUrl(int number, const std::string& url) {
        const std::string link = roots_->bindingsDir() + "/com" + std::to_string(number);
        ASSERT_EQ(::symlink(url.c_str(), link.c_str()), 0) << link;
        links_.push_back(link);
    }
    Entries entries() const {
        Entries list;
        for (int i = 0; i < dlg_->m_comboPort.GetCount(); ++i)
            list.push_back(dlg_->m_comboPort.GetLBText(i));
        return list;
    }

private:
    std::vector<std::string> links_;
};

TEST_F(RemotePortWindowTest, ABoundServerIsAPortUntilItGoesAway) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    bindUrl(20, server.url());
    bindUrl(21, "rfc2217://127.0.0.1");  // no port: not listed
    start();
    EXPECT_EQ(entries(), Entries{"COM20"});
    ASSERT_EQ(g_comPort.m_strPortName, "COM20");
    ASSERT_EQ(g_comPort.IsOpen(), 1) << (boxTexts().empty() ? "" : boxTexts().front());
    settle();

    server.line().writeAll(std::string("\xff\xff" "ok", 4));
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal == 4; }, 3000));
    const std::uint8_t out[] = {0xFF, 'h', 'i'};
    ASSERT_EQ(g_comPort.Write(out, 3), 3u);
    EXPECT_EQ(server.line().readExactly(3), "\xff" "hi");

    server.kill();
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 3000));
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(entries(), Entries{"COM20"}) << "the binding stays, and so does the entry";

    // Opening it again while nothing listens fails at once, with the box
    // that names the server.
    tk::testing::Click(*dlg_, IDC_OPEN);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(boxTexts(), (Entries{"当前串口已被卸载！",
                                   "无法连接远程串口 127.0.0.1:" + std::to_string(server.port()) + "!"}));
}

TEST_F(RemotePortWindowTest, ASettingTheServerCannotMakeIsRefusedWithTheBox) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    bindUrl(20, server.url());
    CTerminalDlg& dlg = start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    // ser2net leaves 1.5 stop bits unanswered.
    tk::testing::ChooseComboItem(dlg, IDC_STOPBITS, 1);
    ASSERT_FALSE(boxTexts().empty());
    EXPECT_EQ(boxTexts().back(), "设置参数失败!");
    EXPECT_EQ(dlg.m_comboStopBits.GetCurSel(), 0);
    EXPECT_EQ(g_comPort.m_nStopBits, 0);
    EXPECT_EQ(g_comPort.IsOpen(), 1) << "a refused setting leaves the port open";
    // The port still carries bytes after the refusal.
    server.line().writeAll("ok");
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal == 2; }, 3000));
}

}  // namespace
