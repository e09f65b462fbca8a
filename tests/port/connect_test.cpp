// The open of a port on another machine off the caller's thread: BeginOpen
// returns at once, WM_PORT_CONNECTED follows, FinishOpen completes it, and
// an abandoned connect posts nothing and holds nobody up. The remote ports
// are named through the program's own list of them (device_map.h).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/devices/device_map.h"
#include "port/com_port.h"
#include "port/main_window_link.h"
#include "tests/port/port_fixture.h"
#include "tests/support/ser2net_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<int> g_connectedNotices{0};

// A server that takes connections (the kernel's backlog does) and never says
// a word: a connect waits for its com-port answer until the deadline.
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

class RemoteOpenTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        g_connectedNotices = 0;
        SetMainWindowPost([](unsigned message) {
            if (message == WM_PORT_CONNECTED) ++g_connectedNotices;
        });
    }
    void TearDown() override {
        SetMainWindowPost(nullptr);
        platform::SetListedRemotePorts({});
        PortTest::TearDown();
    }
    static bool waitForNotice(milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (g_connectedNotices == 0 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
        return g_connectedNotices > 0;
    }
    static milliseconds since(Clock::time_point start) {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    }
};

TEST_F(RemoteOpenTest, AServerThatNeverAnswersIsWaitedForOffTheCallersThread) {
    SilentServer server;
    platform::SetListedRemotePorts({{30, server.url()}});
    CComPort port;
    auto start = Clock::now();
    ASSERT_EQ(port.BeginOpen("COM30"), CComPort::kConnecting);
    EXPECT_LT(since(start), milliseconds(500)) << "the caller goes on at once";
    EXPECT_EQ(port.IsConnecting(), 1);
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(port.FinishOpen(), -1) << "nothing has ended yet";
    // The connect's own deadline (3 s) ends it, with the notice.
    ASSERT_TRUE(waitForNotice(milliseconds(8000)));
    EXPECT_EQ(g_connectedNotices, 1);
    EXPECT_EQ(port.FinishOpen(), 0);
    EXPECT_EQ(port.GetError(), "无法连接远程串口 127.0.0.1:" + std::to_string(server.port()) + "!");
    EXPECT_EQ(port.IsConnecting(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST_F(RemoteOpenTest, AnAbandonedConnectPostsNothingAndHoldsNobodyUp) {
    SilentServer server;
    platform::SetListedRemotePorts({{30, server.url()}});
    auto& pty = bind(4);
    CComPort port;
    ASSERT_EQ(port.BeginOpen("COM30"), CComPort::kConnecting);
    auto start = Clock::now();
    port.Close();
    EXPECT_LT(since(start), milliseconds(500));
    EXPECT_EQ(port.IsConnecting(), 0);
    // Another port opens at once, and the abandoned connect's end changes
    // nothing of it.
    start = Clock::now();
    ASSERT_EQ(port.BeginOpen("COM4"), CComPort::kOpened) << port.GetError();
    EXPECT_LT(since(start), milliseconds(500));
    std::this_thread::sleep_for(milliseconds(3800));  // past the connect's deadline
    EXPECT_EQ(g_connectedNotices, 0);
    EXPECT_EQ(port.FinishOpen(), -1);
    EXPECT_EQ(port.IsOpen(), 1);
    pty.writeAll("ok");
    std::uint8_t got[2] = {};
    const auto end = Clock::now() + milliseconds(3000);
    while (port.Read(got, 2) == 0 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 2), "ok");
}

TEST_F(RemoteOpenTest, Ser2netOpensInTheBackgroundWithTheSettingChosenMeanwhile) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    platform::SetListedRemotePorts({{31, server.url()}});
    CComPort port;
    port.m_dwBaudRate = 9600;
    ASSERT_EQ(port.BeginOpen("COM31"), CComPort::kConnecting);
    port.m_dwBaudRate = 19200;  // chosen while the connect goes on
    ASSERT_TRUE(waitForNotice(milliseconds(5000)));
    ASSERT_EQ(port.FinishOpen(), 1) << port.GetError();
    EXPECT_EQ(port.IsOpen(), 1);
    const auto end = Clock::now() + milliseconds(5000);
    while (port.SettingsPending() && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(port.TakeSettingsRefusal(), 0);
    ASSERT_TRUE(port.DeviceSettings());
    EXPECT_EQ(port.DeviceSettings().value().baudRate, 19200u);
    const std::uint8_t out[] = {'h', 'i'};
    EXPECT_EQ(port.Write(out, 2), 2u);
    EXPECT_EQ(server.line().readExactly(2), "hi");
    port.Close();
    // Open still waits for the connect, for callers that want it so.
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    EXPECT_EQ(port.IsOpen(), 1);
}

}  // namespace
