// A COM number bound to a port on another machine (a ser2net on loopback,
// its line a pseudo-terminal): opened by the window, bytes received and
// sent, and the server's end handled as the loss of the port in use.
#include <unistd.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"
#include "tests/support/ser2net_server.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using Entries = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Takes connections (the kernel's backlog does) and never says a word: a
// connect waits for its answer until the 3 s deadline.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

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

    static bool waitForOpen() {
        return tk::testing::ProcessEventsUntil([] { return g_comPort.IsOpen() == 1; }, 5000);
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
    ASSERT_TRUE(waitForOpen()) << (boxTexts().empty() ? "" : boxTexts().front());
    EXPECT_EQ(pane(kPortPane), " COM20 已打开");
    settle();

    server.line().writeAll(std::string("\xff\xff" "ok", 4));
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal == 4; }, 3000));
    const std::uint8_t out[] = {0xFF, 'h', 'i'};
    ASSERT_EQ(g_comPort.Write(out, 3), 3u);
    EXPECT_EQ(server.line().readExactly(3), "\xff" "hi");

    // DTR from the port group's menu: ser2net leaves it unanswered, and the
    // line thread, not the window, sits out the answer's time.
    tk::testing::WhenMenuShown([] { tk::testing::ClickMenuEntry("DTR 有效"); });
    tk::testing::RightClick(*dlg_, IDC_PORT);
    EXPECT_EQ(g_comPort.LineActionBusy(), 1);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil(
        [] { return (g_comPort.OutputLines() & platform::kLineDtr) == 0; }, 3000));
    EXPECT_TRUE(boxTexts().empty());

    server.kill();
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 3000));
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(entries(), Entries{"COM20"}) << "the binding stays, and so does the entry";

    // Opening it again while nothing listens fails at once, with the box
    // that names the server.
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return boxTexts().size() == 2; }, 5000));
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(pane(kPortPane), " COM20 打开失败");
    EXPECT_EQ(boxTexts(), (Entries{"当前串口已被卸载！",
                                   "无法连接远程串口 127.0.0.1:" + std::to_string(server.port()) + "!"}));
}

TEST_F(RemotePortWindowTest, ASettingTheServerCannotMakeIsRefusedWithTheBox) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    bindUrl(20, server.url());
    CTerminalDlg& dlg = start();
    ASSERT_TRUE(waitForOpen());
    // ser2net leaves 1.5 stop bits unanswered; the window does not wait
    // for it, and hears of the refusal afterwards.
    const auto asked = Clock::now();
    tk::testing::ChooseComboItem(dlg, IDC_STOPBITS, 1);
    EXPECT_LT(Since(asked), milliseconds(500));
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(g_comPort.SettingsPending(), 1);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 8000));
    EXPECT_EQ(boxTexts().back(), "设置参数失败!");
    EXPECT_EQ(dlg.m_comboStopBits.GetCurSel(), 0);
    EXPECT_EQ(g_comPort.m_nStopBits, 0);
    // The data bits that 1.5 stop bits had brought down to 5 follow the
    // server's setting back to 8.
    EXPECT_EQ(dlg.m_comboDataBits.GetCurSel(), 3);
    EXPECT_EQ(g_comPort.m_nByteSize, 8);
    EXPECT_EQ(g_comPort.IsOpen(), 1) << "a refused setting leaves the port open";
    // The port still carries bytes after the refusal.
    server.line().writeAll("ok");
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal == 2; }, 3000));
}

// The window serves its events all the while a server keeps it waiting:
// the longest the test thread (the window thread) is held by any one step,
// start-up included, stays far below the connect's 3 s.
TEST_F(RemotePortWindowTest, AServerThatNeverAnswersLeavesTheWindowAnswering) {
    SilentServer server;
    bindUrl(20, server.url());
    auto step = Clock::now();
    start();
    milliseconds longest = Since(step);
    EXPECT_EQ(g_comPort.IsConnecting(), 1);
    EXPECT_EQ(pane(kPortPane), " COM20 正在连接...");
    EXPECT_EQ(text(IDC_OPEN), "关闭串口");
    const auto begun = Clock::now();
    while (boxTexts().empty() && Since(begun) < milliseconds(8000)) {
        step = Clock::now();
        tk::testing::ProcessEvents();
        longest = std::max(longest, Since(step));
    }
    EXPECT_LT(longest, milliseconds(1000)) << "the window thread was held";
    EXPECT_GE(Since(begun), milliseconds(2000)) << "the connect's own deadline ended it";
    EXPECT_EQ(boxTexts(), Entries{"无法连接远程串口 127.0.0.1:" + std::to_string(server.port()) + "!"});
    EXPECT_EQ(pane(kPortPane), " COM20 打开失败");
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
    EXPECT_EQ(g_comPort.IsConnecting(), 0);
}

// Every way the user leaves a connect gives it up at once: another port
// picked (opened at once), the open button pressed again, the window closed.
TEST_F(RemotePortWindowTest, AConnectIsGivenUpByAnotherPortTheButtonOrTheWindowsClose) {
    SilentServer server;
    bindUrl(20, server.url());
    bind(5);
    start();
    ASSERT_EQ(entries(), (Entries{"COM5", "COM20"}));
    ASSERT_EQ(g_comPort.IsOpen(), 1) << "the first listed, a local port, opens as ever";

    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    EXPECT_EQ(g_comPort.IsConnecting(), 1);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    auto step = Clock::now();
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 0);
    EXPECT_LT(Since(step), milliseconds(1000));
    EXPECT_EQ(g_comPort.IsConnecting(), 0);
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(pane(kPortPane), " COM5 已打开");

    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    ASSERT_EQ(g_comPort.IsConnecting(), 1);
    step = Clock::now();
    tk::testing::Click(*dlg_, IDC_OPEN);
    EXPECT_LT(Since(step), milliseconds(1000));
    EXPECT_EQ(g_comPort.IsConnecting(), 0);
    EXPECT_EQ(pane(kPortPane), " COM20 已关闭");
    EXPECT_EQ(text(IDC_OPEN), "打开串口");

    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.IsConnecting(), 1);
    // Closed as the application's close does (TerminalTest::stop, without
    // the port's close that the process exit adds).
    step = Clock::now();
    dlg_->DestroyWindow();
    theApp.SetMainWnd(nullptr);
    tk::testing::ProcessEvents();
    dlg_.reset();
    EXPECT_LT(Since(step), milliseconds(1000));
    EXPECT_EQ(g_comPort.IsConnecting(), 0) << "the server is let go with the window";
    // Past the deadline: the connects given up tell nobody anything.
    tk::testing::RunEventLoopFor(3500);
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// The binding taken away while its port connects: the connect is given up
// and the loss told as for any port pulled while in use.
TEST_F(RemotePortWindowTest, APortUnboundWhileItConnectsIsLost) {
    SilentServer server;
    bindUrl(20, server.url());
    bind(5);
    start();
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    ASSERT_EQ(g_comPort.IsConnecting(), 1);
    ASSERT_EQ(::unlink((roots_->bindingsDir() + "/com20").c_str()), 0);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 5000));
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
    EXPECT_EQ(g_comPort.IsConnecting(), 0);
    EXPECT_EQ(entries(), Entries{"COM5"});
    // Past the deadline nothing more is told.
    tk::testing::RunEventLoopFor(3500);
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
}

}  // namespace
