// Opening, configuring and closing the port object on bound pseudo-terminals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/driver_stand_in.h"
#include "platform/serial/serial_device.h"
#include "port/com_port.h"
#include "tests/port/port_fixture.h"
#include "tests/support/child_process.h"

namespace {

using platform::LineSettings;
using platform::Parity;
using platform::StopBits;

// Texts compared byte for byte with GetError and OpenFailureText: a taken port, refused access
// with the remedy, and an absent port.
const std::string kTakenText = "当前串口已被占用!";
const std::string kNoAccessText = "没有权限打开串口! 请将用户加入 dialout 组后重新登录";
const std::string kAbsentText = "当前串口不存在!";

// True when nobody holds the device: an exclusive open succeeds.
bool DeviceIsFree(const std::string& path) {
    // The open is exclusive, so a successful probe means neither a CComPort nor another process
    // holds the device.
    platform::SerialDevice probe;
    return probe.open(path).ok();
}

class ComPortTest : public PortTest {};

TEST_F(ComPortTest, OpensBoundPortAndClosesIt) {
    auto& pty = bind(3);
    CComPort port;
    // Open reports 1 or 0 rather than a bool. The watcher exists only while the port is open.
    ASSERT_EQ(port.Open("COM3"), 1) << port.GetError();
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_NE(port.m_pWatcher, nullptr);
    EXPECT_FALSE(DeviceIsFree(pty.slavePath()));
    port.Close();
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(port.m_pWatcher, nullptr);
    EXPECT_TRUE(DeviceIsFree(pty.slavePath()));
    // A second Close on a closed port must leave it closed and do nothing else.
    port.Close();  // twice is harmless
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST_F(ComPortTest, NamesThatOpenNothingReportThePortAsAbsent) {
    bind(4);
    // Empty and number-less names, an unbound COM99, non-digits, a non-COM prefix, and 0 and 129
    // all fail. Each must overwrite the preset "earlier" error with the absent text.
    const char* names[] = {"", "COM", "COM99", "COMx", "ttyS0", "COM0", "COM129"};
    for (const char* name : names) {
        CComPort port;
        port.m_strLastError = "earlier";
        EXPECT_EQ(port.Open(name), 0) << name;
        EXPECT_EQ(port.GetError(), kAbsentText) << name;
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_EQ(port.m_pWatcher, nullptr);
    }
}

TEST_F(ComPortTest, PortHeldByAnotherProgramIsRefusedAndTheObjectStaysUsable) {
    bind(5);
    bind(6);
    // readLine blocks until the other program reports "opened", so this test's open comes only
    // after COM5 is held.
    testing_support::ChildProcess otherProgram(PORT_HOLDER_PATH, {"COM5"});
    ASSERT_EQ(otherProgram.readLine(), "opened") << otherProgram.stderrText();

    CComPort port;
    EXPECT_EQ(port.Open("COM5"), 0);
    EXPECT_EQ(port.GetError(), kTakenText);
    EXPECT_EQ(port.IsOpen(), 0);

    // COM6 opens while COM5 stays held. A success does not clear m_strLastError, so the taken text
    // remains.
    EXPECT_EQ(port.Open("COM6"), 1);
    EXPECT_EQ(port.GetError(), kTakenText);  // a success keeps the old text
}

TEST(OpenFailureText, RemotePortsNameTheHost) {
    struct Case {
        const char* url;
        int code;
        std::string text;
    };
    // Failed connects (timeout, refused, kDeviceGone) name host:port, keeping IPv6 brackets.
    // kNoSuchPort names only the host, or falls back to the absent text when the URL has no port.
    const Case cases[] = {
        {"rfc2217://rack7:2001", ETIMEDOUT, "无法连接远程串口 rack7:2001!"},
        {"tcp://[::1]:4000", ECONNREFUSED, "无法连接远程串口 [::1]:4000!"},
        {"rfc2217://10.0.0.5:23", platform::kDeviceGone, "无法连接远程串口 10.0.0.5:23!"},
        {"rfc2217://no-such-host.invalid:2001", platform::kNoSuchPort,
         "找不到远程主机 no-such-host.invalid!"},
        {"rfc2217://rack7", platform::kNoSuchPort, kAbsentText},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteOpenFailureText(c.url, c.code), c.text) << c.url;
}

TEST(OpenFailureText, RefusedAbsentAndTakenPortsEachHaveTheirText) {
    for (int code : {EACCES, EPERM}) EXPECT_EQ(OpenFailureText(code), kNoAccessText) << code;
    for (int code : {ENOENT, ENODEV, ENXIO}) EXPECT_EQ(OpenFailureText(code), kAbsentText) << code;
    // EBUSY, EIO, ENOTTY and -1 all map to the taken text.
    for (int code : {EBUSY, EIO, ENOTTY, -1}) EXPECT_EQ(OpenFailureText(code), kTakenText) << code;
}

// A user outside the device's group: the other program runs as nobody when
// the test runs as root (root opens any node), else the node is made
// unreadable to its owner.
TEST_F(ComPortTest, RefusedAccessSaysSoAndNamesTheRemedy) {
    auto& pty = bind(15);
    const std::string root = roots_->root().path();
    // The bindings root is opened to 0755 so the unprivileged child can reach it. Afterwards it
    // goes back to 0700.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);  // nobody must see the bindings
    // Under root the node gets 0600, which refuses nobody; otherwise it gets 0, which refuses even
    // its owner.
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    testing_support::ChildProcess user(PORT_HOLDER_PATH, {"COM15", "--as-nobody"});
    EXPECT_EQ(user.readLine(), "failed " + kNoAccessText) << user.stderrText();
    ::chmod(root.c_str(), 0700);
}
TEST_F(ComPortTest, RefusedLineSettingClosesTheDeviceAgain) {
    struct Case {
        std::uint8_t byteSize, stopBits;
    } cases[] = {{5, 2}, {6, 1}, {8, 1}};
    auto& pty = bind(7);
    for (const Case& c : cases) {
        CComPort port;
        port.m_nByteSize = c.byteSize;
        port.m_nStopBits = c.stopBits;
        // A preset counter shows that a failed open leaves the fields as they were.
        port.m_nRxTotal = 11;
        EXPECT_EQ(port.Open("COM7"), 0);
        EXPECT_EQ(port.GetError(), "设置参数失败!");
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_EQ(port.m_pWatcher, nullptr);
        EXPECT_EQ(port.m_nByteSize, c.byteSize);  // fields keep the refused values
        EXPECT_EQ(port.m_nRxTotal, 11u);
        // Open closes the device again after the refused setting, so a probe can take it.
        EXPECT_TRUE(DeviceIsFree(pty.slavePath()));
    }
}

TEST_F(ComPortTest, OpeningAnotherPortClosesTheFirst) {
    auto& first = bind(8);
    bind(9);
    CComPort port;
    ASSERT_EQ(port.Open("COM8"), 1);
    ASSERT_EQ(port.Open("COM9"), 1);
    EXPECT_TRUE(DeviceIsFree(first.slavePath()));

    // A failed second open leaves no port open.
    EXPECT_EQ(port.Open("COM99"), 0);
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST_F(ComPortTest, PortsNumberedTenAndAboveOpen) {
    // Two-digit and three-digit numbers, up to the top number 128.
    for (int number : {10, 12, 33, 128}) {
        bind(number);
        CComPort port;
        std::string name = "COM" + std::to_string(number);
        EXPECT_EQ(port.Open(name.c_str()), 1) << name;
    }
}

TEST_F(ComPortTest, ApplySettingsOnAClosedPortSucceedsWithoutADevice) {
    CComPort port;
    port.m_nByteSize = 5;
    port.m_nStopBits = 2;  // refused by any device, but nothing is touched
    // 15 sets the four low flag bits. With no device open, nothing is applied, so the call returns
    // 1 with an empty error.
    EXPECT_EQ(port.ApplySettings(15), 1);
    EXPECT_EQ(port.GetError(), "");
}

TEST_F(ComPortTest, ApplySettingsCopiesOnlyTheFlaggedFields) {
    // A pseudo-terminal keeps the rate and the stop bits, so these two show.
    bind(11);
    CComPort port;
    port.m_dwBaudRate = 9600;
    ASSERT_EQ(port.Open("COM11"), 1);

    port.m_dwBaudRate = 256000;
    port.m_nStopBits = 2;
    // Only the rate is copied. The stop-bits field says 2, but the device keeps One.
    ASSERT_EQ(port.ApplySettings(CComPort::kFlagBaudRate), 1);
    auto settings = port.DeviceSettings();
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().baudRate, 256000u);
    EXPECT_EQ(settings.value().stopBits, StopBits::One);  // flag 4 not passed

    port.m_dwBaudRate = 14400;
    // Byte size and stop bits are copied, but not the rate. The field's 14400 is not applied, so
    // the device keeps 256000.
    ASSERT_EQ(port.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits), 1);
    settings = port.DeviceSettings();
    EXPECT_EQ(settings.value().baudRate, 256000u);  // flag 1 not passed: rate kept
    EXPECT_EQ(settings.value().stopBits, StopBits::Two);
}

// Installs a driver stand-in for one test.
class DriverStandIn {
public:
    // The driver is installed for this object's lifetime. The destructor installs an empty one,
    // which also runs when an ASSERT leaves the test early.
    explicit DriverStandIn(platform::DriverStandIn driver) {
        platform::installDriverStandIn(std::move(driver));
    }
    ~DriverStandIn() { platform::installDriverStandIn({}); }
};

// The driver always reports two stop bits back, so a request for one stop bit never reads back as
// kept.
LineSettings TwoStopBitsAlways(LineSettings given) {
    given.stopBits = StopBits::Two;
    return given;
}

TEST_F(ComPortTest, ASettingTheDriverDidNotKeepIsRefusedAndThePreviousOneIsBack) {
    auto& pty = bind(16);
    CComPort port;
    port.m_dwBaudRate = 9600;
    ASSERT_EQ(port.Open("COM16"), 1);
    {
        DriverStandIn driver(TwoStopBitsAlways);
        port.m_dwBaudRate = 19200;
        // The refused rate leaves the port open at its earlier 9600 and One stop bit. The field
        // keeps 19200.
        EXPECT_EQ(port.ApplySettings(CComPort::kFlagBaudRate), 0);
        EXPECT_EQ(port.GetError(), "设置参数失败!");
        EXPECT_EQ(port.IsOpen(), 1);
        auto now = port.DeviceSettings();
        ASSERT_TRUE(now.ok());
        EXPECT_EQ(now.value().baudRate, 9600u);
        EXPECT_EQ(now.value().stopBits, StopBits::One);

        // Open applies the whole setting and meets the same driver.
        port.Close();
        // Cleared, so the next check proves this Open itself sets the error.
        port.m_strLastError.clear();
        EXPECT_EQ(port.Open("COM16"), 0);
        EXPECT_EQ(port.GetError(), "设置参数失败!");
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_TRUE(DeviceIsFree(pty.slavePath()));
    }
    // The block's end removed the driver, so reopening applies the field's 19200.
    EXPECT_EQ(port.Open("COM16"), 1);
    EXPECT_EQ(port.DeviceSettings().value().baudRate, 19200u);
}

TEST_F(ComPortTest, RefusedChangeOnAnOpenPortKeepsItOpenWithItsSetting) {
    bind(13);
    CComPort port;
    port.m_dwBaudRate = 57600;
    ASSERT_EQ(port.Open("COM13"), 1);
    port.m_nByteSize = 5;
    port.m_nStopBits = 2;
    EXPECT_EQ(port.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits), 0);
    EXPECT_EQ(port.GetError(), "设置参数失败!");
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_EQ(port.DeviceSettings().value().baudRate, 57600u);
}

}  // namespace
