// The port object on Windows, under Wine: opened through "\\.\COMn" on a
// pseudo-terminal that pty_device links as the COM port, the watcher's
// notices, transfers and their counters, a write released at close, the
// port list from the COM map, and what the user is told when a port cannot
// be opened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "port/com_port.h"
#include "port/main_window_link.h"
#include "tests/support/wine/pty_device_client.h"
#include "tests/support/wine/serialcomm_values.h"

namespace {

using namespace std::chrono_literals;
using platform::LineSettings;
using platform::Parity;
using platform::StopBits;
using testing_support::PtyDevices;
using Clock = std::chrono::steady_clock;

std::atomic<int> g_dataNotices{0};
std::atomic<int> g_goneNotices{0};

void RecordNotice(unsigned message) {
    if (message == WM_PORT_DATA) ++g_dataNotices;
    if (message == WM_PORT_GONE) ++g_goneNotices;
}

template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class PortTest : public ::testing::Test {
protected:
    static constexpr int kPort = 31;
    void SetUp() override {
        ASSERT_TRUE(devices().available()) << devices().failure();
        ASSERT_FALSE(devices().bind(kPort).empty());
        g_dataNotices = 0;
        g_goneNotices = 0;
        SetMainWindowPost(&RecordNotice);
    }
    void TearDown() override {
        port.Close();
        SetMainWindowPost(nullptr);
        devices().pull(kPort);
    }
    static PtyDevices& devices() { return PtyDevices::instance(); }
    CComPort port;
};

TEST_F(PortTest, OpensAt7E1AndAt5BitsWithOneAndAHalfStopBitsAsReadBack) {
    port.m_dwBaudRate = 9600;
    port.m_nByteSize = 7;
    port.m_nParity = 2;
    port.m_nStopBits = 0;
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    EXPECT_EQ(port.DeviceSettings().value(), (LineSettings{9600, 7, Parity::Even, StopBits::One}));

    port.m_nByteSize = 5;
    port.m_nStopBits = 1;
    ASSERT_EQ(port.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits), 1) << port.GetError();
    EXPECT_EQ(port.DeviceSettings().value(), (LineSettings{9600, 5, Parity::Even, StopBits::OneAndHalf}));

    port.m_nByteSize = 8;  // 8 data bits with 1.5 stop bits: refused, the port stays as it was
    EXPECT_EQ(port.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits), 0);
    EXPECT_EQ(port.GetError(), "设置参数失败!");
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_EQ(port.DeviceSettings().value(), (LineSettings{9600, 5, Parity::Even, StopBits::OneAndHalf}));
}

TEST_F(PortTest, ReceivedBytesComeThroughTheWatchersNoticesAndRead) {
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(g_dataNotices.load(), 0) << "a notice without bytes";
    const std::string sent = "\xCE\xC2\xB6\xC8 23.5\r\n";  // "温度 23.5" in code page 936
    ASSERT_TRUE(devices().send(kPort, sent));
    ASSERT_TRUE(WaitUntil([] { return g_dataNotices.load() > 0; })) << "no notice";
    std::string got;
    ASSERT_TRUE(WaitUntil([&] {
        std::uint8_t buffer[4096];
        const std::uint32_t n = port.Read(buffer, sizeof buffer);
        got.append(reinterpret_cast<char*>(buffer), n);
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(port.m_nRxTotal.load(), sent.size());
}

TEST_F(PortTest, AWriteReachesTheDeviceAndCountsItsBytes) {
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    const std::uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(port.Write(hello, 5), 5u);
    EXPECT_EQ(port.m_nTxTotal.load(), 5u);
    EXPECT_EQ(devices().receive(kPort, 5), "hello");
    EXPECT_TRUE(WaitUntil([&] { return port.m_bTxEmpty.load() == 1; })) << "no transmit-empty report";
    EXPECT_TRUE(WaitUntil([&] { return port.TxDrained() == 1; }));
}

// The device reads nothing: the write blocks until Close releases it, and
// Close does not wait for the write's own timeout (250 ms a byte).
TEST_F(PortTest, AWriteBlockedOnAFullDeviceIsReleasedAtClose) {
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    const std::string lots(300000, 'x');
    auto writing = std::async(std::launch::async, [&] {
        return port.Write(reinterpret_cast<const std::uint8_t*>(lots.data()), static_cast<std::uint32_t>(lots.size()));
    });
    ASSERT_EQ(writing.wait_for(500ms), std::future_status::timeout) << "the write did not block";
    const auto closing = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - closing, 3s);
    ASSERT_EQ(writing.wait_for(3s), std::future_status::ready);
    EXPECT_LT(writing.get(), lots.size());
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(port.m_pWatcher, nullptr);
}

TEST_F(PortTest, ADevicePulledWhileOpenIsToldOnceAndTheWatcherEnds) {
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
    ASSERT_TRUE(devices().pull(kPort));
    EXPECT_TRUE(WaitUntil([] { return g_goneNotices.load() == 1; })) << "no gone notice";
    EXPECT_EQ(port.DeviceGone(), 1);
    const std::uint8_t byte = 'x';
    EXPECT_EQ(port.Write(&byte, 1), 0u);
    port.Close();
    EXPECT_EQ(g_goneNotices.load(), 1);
}

// Names that open nothing: a number beyond 255, a "\\.\" typed by hand, a
// COM number with no device. The object stays closed and usable.
TEST_F(PortTest, NamesThatOpenNothingAreRefusedWithAClearText) {
    const char* absent[] = {"COM256", "\\\\.\\COM31", "COM0", "", "COM200", "COM31x"};
    for (const char* name : absent) {
        EXPECT_EQ(port.Open(name), 0) << name;
        EXPECT_EQ(port.GetError(), "当前串口不存在!") << name;
        EXPECT_EQ(port.IsOpen(), 0);
        EXPECT_EQ(port.m_pWatcher, nullptr);
    }
    // A port held by another program: Windows refuses the second opener with
    // ERROR_ACCESS_DENIED (Wine does not refuse it, so the text is checked
    // by the error).
    EXPECT_EQ(OpenFailureText(5), "当前串口已被占用!");
    ASSERT_EQ(port.Open("COM31"), 1) << port.GetError();
}

TEST(Discovery, ThePortBitmapHoldsTheMapsComPorts) {
    testing_support::SerialCommValues values;
    ASSERT_TRUE(values.setString("P1", "COM33"));
    ASSERT_TRUE(values.setString("P2", "COM64"));
    ASSERT_TRUE(values.setString("P3", "COM65"));
    ASSERT_TRUE(values.setString("P4", "COM129"));
    ASSERT_TRUE(values.setString("P5", "CNCA3"));
    std::uint32_t bits[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(g_comPort.DiscoverPorts(bits), 1);
    EXPECT_TRUE(bits[1] & 1u) << "COM33";
    EXPECT_TRUE(bits[1] & 0x80000000u) << "COM64";
    EXPECT_TRUE(bits[2] & 1u) << "COM65";
    EXPECT_FALSE(bits[0] & (1u << 2)) << "COM3 is no port of the prefix";
    values.remove("P2");
    EXPECT_EQ(g_comPort.DiscoverPorts(bits), 1);
    EXPECT_FALSE(bits[1] & 0x80000000u) << "COM64 removed";
}

}  // namespace
