// SerialDevice on a remote port against a real ser2net whose line is a
// pseudo-terminal (Linux); the servers of the test's own, for what ser2net
// never does, are in remote_peer_test.cpp. Loopback only.
#include <termios.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "platform/serial/serial_device.h"
#include "tests/platform/serial/serial_test_helpers.h"
#include "tests/platform/serial/remote_peer.h"
#include "tests/support/ser2net_server.h"

namespace serial_test {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::Result;
using platform::SerialDevice;
using platform::StopBits;
using testing_support::Ser2netServer;
using remote_test::awkwardBytes;
using remote_test::readFromDevice;

speed_t lineSpeed(int masterFd) {
    termios t{};
    // On Linux the master's termios calls reach the slave's settings, the
    // ones ser2net made.
    if (::tcgetattr(masterFd, &t) != 0) return 0;
    return ::cfgetospeed(&t);
}

// Waits until the pseudo-terminal's line shows the speed (ser2net applies a
// setting before it answers, but the test should not build on that).
bool waitForSpeed(int masterFd, speed_t speed, std::chrono::milliseconds timeout = 3s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (lineSpeed(masterFd) == speed) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class Ser2netPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::ser2netInstalled())
            << "ser2net is not installed (scripts/setup-deps.sh installs it)";
        server = std::make_unique<Ser2netServer>();
        ASSERT_TRUE(server->started()) << server->error();
        platform::Status opened = device.open(server->url());
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    std::unique_ptr<Ser2netServer> server;
    SerialDevice device;
};

TEST_F(Ser2netPort, LineSettingsReachTheServersLine) {
    const LineSettings fast{19200, 8, Parity::None, StopBits::One};
    platform::Status configured = device.configure(fast);
    ASSERT_TRUE(configured.ok()) << configured.message();
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B19200));
    EXPECT_EQ(device.currentSettings().value(), fast);

    platform::Status again = device.configure({115200, 8, Parity::None, StopBits::Two});
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B115200));
}

TEST_F(Ser2netPort, ASettingTheServerDoesNotTakeIsRefusedAndThePreviousOneRestored) {
    const LineSettings before{38400, 8, Parity::None, StopBits::One};
    ASSERT_TRUE(device.configure(before).ok());
    // ser2net leaves 1.5 stop bits unanswered: it cannot set them.
    const auto started = Clock::now();
    platform::Status refused = device.configure({2400, 5, Parity::None, StopBits::OneAndHalf});
    EXPECT_EQ(refused.code(), platform::kRefused) << refused.message();
    EXPECT_LT(millisecondsBetween(started, Clock::now()), 3000.0);
    EXPECT_EQ(device.currentSettings().value(), before);
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B38400)) << "the rate sent first stays";
}

TEST_F(Ser2netPort, BytesBothWaysWithRunsOf0xFF) {
    const std::string sent = awkwardBytes();
    auto written = device.write(sent.data(), sent.size());
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_EQ(written.value(), sent.size());
    EXPECT_EQ(server->line().readExactly(sent.size()), sent);

    const std::string incoming = awkwardBytes() + std::string(5000, '\xff') + "end";
    server->line().writeAll(incoming);
    EXPECT_EQ(readFromDevice(device, incoming.size()), incoming);
}

TEST_F(Ser2netPort, TheWatchersEventsComeAsFromATty) {
    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    auto waiting = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "nothing happened yet";
    server->line().writeAll("x");
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().value(), unsigned{platform::kEventRxChar});
    EXPECT_EQ(readFromDevice(device, 1), "x");

    ASSERT_TRUE(device.write("hello", 5).ok());
    auto txEmpty = device.waitEvent();
    ASSERT_TRUE(txEmpty.ok());
    EXPECT_EQ(txEmpty.value(), unsigned{platform::kEventTxEmpty});
    EXPECT_TRUE(device.outputDrained().value());

    // A changed mask ends a pending wait with 0, as on a tty.
    auto ended = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(ended.wait_for(100ms), std::future_status::timeout);
    device.setEventMask(platform::kEventRxChar);
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(ended.get().value(), 0u);
}

TEST_F(Ser2netPort, PurgeDropsWhatCameAndCloseEndsAPendingWait) {
    server->line().writeAll("stale");
    ASSERT_TRUE(waitForQueued(device, 5));
    ASSERT_TRUE(device.purge(true, true).ok());
    EXPECT_EQ(device.queued().value(), 0u);

    device.setEventMask(platform::kEventRxChar);
    auto waiting = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    device.close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().status().code(), platform::kNotOpen);
}

TEST_F(Ser2netPort, AKilledServerIsAGoneDevice) {
    server->line().writeAll("last");
    ASSERT_TRUE(waitForQueued(device, 4));
    device.setEventMask(platform::kEventRxChar);
    server->kill();
    // What came before the end is still read, then every call says gone.
    EXPECT_EQ(readFromDevice(device, 4), "last");
    auto event = device.waitEvent();
    ASSERT_FALSE(event.ok());
    EXPECT_EQ(event.status().code(), platform::kDeviceGone) << event.status().message();
    EXPECT_EQ(device.queued().status().code(), platform::kDeviceGone);
    char c;
    EXPECT_EQ(device.read(&c, 1).status().code(), platform::kDeviceGone);
}

TEST_F(Ser2netPort, LineControlTravelsBySetControl) {
    // ser2net notifies the modem lines at once; a pty has none raised.
    Result<unsigned> lines = device.modemLines();
    ASSERT_TRUE(lines.ok()) << lines.status().message();
    EXPECT_EQ(lines.value(), platform::kLineDtr | platform::kLineRts);
    // A pty has no DTR: ser2net leaves the command unanswered, which is not
    // a failure; the line reads as asked. Every open sets both lines from
    // the window's thread, so the silence is not waited out for a second.
    const auto started = Clock::now();
    platform::Status dropped = device.setOutputLines(platform::kLineDtr, false);
    EXPECT_TRUE(dropped.ok()) << dropped.message();
    EXPECT_LT(millisecondsBetween(started, Clock::now()), 600.0);
    EXPECT_EQ(device.modemLines().value(), platform::kLineRts);
    EXPECT_TRUE(device.setBreak(true).ok());
    EXPECT_TRUE(device.setBreak(false).ok());

    LineSettings hardware{9600, 8, Parity::None, StopBits::One};
    hardware.flow = platform::FlowControl::RtsCts;
    platform::Status configured = device.configure(hardware);
    ASSERT_TRUE(configured.ok()) << configured.message();
    EXPECT_EQ(device.currentSettings().value().flow, platform::FlowControl::RtsCts);
    EXPECT_EQ(device.setOutputLines(platform::kLineRts, false).code(), platform::kRefused);
    hardware.flow = platform::FlowControl::XonXoff;
    EXPECT_TRUE(device.configure(hardware).ok());
    EXPECT_TRUE(device.setOutputLines(platform::kLineRts, false).ok());
}

}  // namespace
}  // namespace serial_test
