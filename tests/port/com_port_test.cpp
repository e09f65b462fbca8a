// Opening, configuring and closing the port object on bound pseudo-terminals.
#include <gtest/gtest.h>

#include "platform/serial/serial_device.h"
#include "port/com_port.h"
#include "tests/port/port_fixture.h"

namespace {

using platform::Parity;
using platform::StopBits;

// True when nobody holds the device: an exclusive open succeeds.
bool DeviceIsFree(const std::string& path) {
    platform::SerialDevice probe;
    return probe.open(path).ok();
}

class ComPortTest : public PortTest {};

TEST_F(ComPortTest, OpensBoundPortAndClosesIt) {
    auto& pty = bind(3);
    CComPort port;
    ASSERT_EQ(port.Open("COM3"), 1) << port.GetError();
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_NE(port.m_pWatcher, nullptr);
    EXPECT_FALSE(DeviceIsFree(pty.slavePath()));
    port.Close();
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(port.m_pWatcher, nullptr);
    EXPECT_TRUE(DeviceIsFree(pty.slavePath()));
    port.Close();  // twice is harmless
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST_F(ComPortTest, NamesThatOpenNothingReportThePortAsTaken) {
    bind(4);
    const char* names[] = {"", "COM", "COM99", "COMx", "ttyS0", "COM0", "COM129"};
    for (const char* name : names) {
        CComPort port;
        port.m_strLastError = "earlier";
        EXPECT_EQ(port.Open(name), 0) << name;
        EXPECT_EQ(port.GetError(), "当前串口已被占用!") << name;
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_EQ(port.m_pWatcher, nullptr);
    }
}

TEST_F(ComPortTest, OccupiedPortIsRefusedAndTheObjectStaysUsable) {
    auto& held = bind(5);
    bind(6);
    platform::SerialDevice otherProgram;
    ASSERT_TRUE(otherProgram.open(held.slavePath()).ok());

    CComPort port;
    EXPECT_EQ(port.Open("COM5"), 0);
    EXPECT_EQ(port.GetError(), "当前串口已被占用!");
    EXPECT_EQ(port.IsOpen(), 0);

    EXPECT_EQ(port.Open("COM6"), 1);
    EXPECT_EQ(port.GetError(), "当前串口已被占用!");  // a success keeps the old text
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
        port.m_nRxTotal = 11;
        EXPECT_EQ(port.Open("COM7"), 0);
        EXPECT_EQ(port.GetError(), "设置参数失败!");
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_EQ(port.m_pWatcher, nullptr);
        EXPECT_EQ(port.m_nByteSize, c.byteSize);  // fields keep the refused values
        EXPECT_EQ(port.m_nRxTotal, 11u);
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
    EXPECT_EQ(port.ApplySettings(15), 1);
    EXPECT_EQ(port.GetError(), "");
}

TEST_F(ComPortTest, ApplySettingsCopiesOnlyTheFlaggedFields) {
    bind(11);
    CComPort port;
    port.m_dwBaudRate = 9600;
    ASSERT_EQ(port.Open("COM11"), 1);

    // Flag 1 takes the rate; parity checking follows m_nParity regardless.
    port.m_dwBaudRate = 256000;
    port.m_nParity = 2;
    ASSERT_EQ(port.ApplySettings(CComPort::kFlagBaudRate), 1);
    auto settings = port.DeviceSettings();
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().baudRate, 256000u);
    EXPECT_TRUE(settings.value().checkParity);

    port.m_dwBaudRate = 14400;
    port.m_nParity = 0;
    ASSERT_EQ(port.ApplySettings(CComPort::kFlagParity), 1);
    settings = port.DeviceSettings();
    EXPECT_EQ(settings.value().baudRate, 256000u);  // flag 1 not passed: rate kept
    EXPECT_FALSE(settings.value().checkParity);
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
