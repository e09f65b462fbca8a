// The serial device on Windows, under Wine: COMn is a pseudo-terminal that
// pty_device links into the prefix, and the test holds its device side.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/serial/driver_stand_in.h"
#include "platform/serial/serial_device.h"
#include "tests/support/wine/pty_device_client.h"

namespace {

using namespace std::chrono_literals;
using platform::LineSettings;
using platform::Parity;
using platform::SerialDevice;
using platform::StopBits;
using testing_support::PtyDevices;
using Clock = std::chrono::steady_clock;

std::string pathOf(int number) { return "\\\\.\\COM" + std::to_string(number); }

// Fixture: each test binds port 21 through the shared PtyDevices instance and opens the device on
// it; TearDown closes the device first and only then pulls the port.
class SerialTest : public ::testing::Test {
protected:
    // One port number is shared by bind, open and pull, so every fixture test uses the same COM21
    // link in turn.
    static constexpr int kPort = 21;
    void SetUp() override {
        // failure() carries the reason the pty support is unavailable; an ASSERT in SetUp stops
        // the test before its body runs.
        ASSERT_TRUE(devices().available()) << devices().failure();
        // An empty result from bind means the COM21 link into the prefix was not made.
        ASSERT_FALSE(devices().bind(kPort).empty());
        const platform::Status opened = device.open(pathOf(kPort));
        ASSERT_TRUE(opened.ok()) << opened.message();
    }
    void TearDown() override {
        device.close();
        devices().pull(kPort);
    }
    static PtyDevices& devices() { return PtyDevices::instance(); }
    SerialDevice device;
};

TEST_F(SerialTest, LineSettingsAreSetAndReadBack) {
    // The cases cover baud rates from 110 to 921600, word sizes 5 to 8, all five parity kinds and
    // all three stop-bit choices.
    const LineSettings cases[] = {
        {9600, 7, Parity::Even, StopBits::One},         // 7E1
        {1200, 5, Parity::None, StopBits::OneAndHalf},  // 1.5 stop bits with 5-bit words
        {115200, 8, Parity::Mark, StopBits::Two},
        {921600, 6, Parity::Space, StopBits::One},
        {110, 8, Parity::Odd, StopBits::Two},
    };
    for (const LineSettings& wanted : cases) {
        const platform::Status set = device.configure(wanted);
        // ASSERT stops at the first case that is refused, and the message names its baud rate.
        ASSERT_TRUE(set.ok()) << wanted.baudRate << ": " << set.message();
        const auto now = device.currentSettings();
        ASSERT_TRUE(now.ok());
        // The whole struct is compared, so any field the driver changed shows up here; dataBits is
        // cast so it prints as a number.
        EXPECT_EQ(now.value(), wanted) << "asked " << wanted.baudRate << " " << int(wanted.dataBits);
    }
}

TEST_F(SerialTest, WhatAUartCannotDoOrADriverDidNotKeepIsRefusedAndTheOldLineStays) {
    const LineSettings before{9600, 7, Parity::Even, StopBits::One};
    ASSERT_TRUE(device.configure(before).ok());
    // Refused: 5 data bits with 2 stop bits, 8 data bits with 1.5 stop bits, 9 data bits, and 50
    // baud. Each must give kRefused and leave the 7E1 line from before in place.
    for (const LineSettings& refused :
         {LineSettings{9600, 5, Parity::None, StopBits::Two}, LineSettings{9600, 8, Parity::None, StopBits::OneAndHalf},
          LineSettings{9600, 9, Parity::None, StopBits::One}, LineSettings{50, 8, Parity::None, StopBits::One}}) {
        EXPECT_EQ(device.configure(refused).code(), platform::kRefused);
        EXPECT_EQ(device.currentSettings().value(), before);
    }
    // A driver that turns mark parity into none.
    platform::installDriverStandIn([](const LineSettings& given) {
        LineSettings kept = given;
        if (kept.parity == Parity::Mark) kept.parity = Parity::None;
        return kept;
    });
    const platform::Status dropped = device.configure({9600, 8, Parity::Mark, StopBits::One});
    platform::installDriverStandIn({});
    EXPECT_EQ(dropped.code(), platform::kRefused);
    EXPECT_NE(dropped.message().find("parity"), std::string::npos) << dropped.message();
    EXPECT_EQ(device.currentSettings().value(), before);
}

TEST_F(SerialTest, ReceivedBytesRaiseTheEventAndAreReadAsQueued) {
    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    // waitEvent blocks, so it runs on its own thread while this one feeds bytes.
    auto waited = std::async(std::launch::async, [this] { return device.waitEvent(); });
    EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout) << "no event without bytes";
    // The explicit length of 7 keeps the NUL and the 0xFF byte in the string; without it the
    // literal would end at "hello".
    ASSERT_TRUE(devices().send(kPort, std::string("hello\x00\xFF", 7)));
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    const auto event = waited.get();
    ASSERT_TRUE(event.ok()) << event.status().message();
    EXPECT_TRUE(event.value() & platform::kEventRxChar);
    // The event can come before all 7 bytes are counted, so queued() is polled every 5 ms for up
    // to 5 s.
    const auto deadline = Clock::now() + 5s;
    while (device.queued().valueOr(0) < 7 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(device.queued().valueOr(0), 7u);
    char buffer[16] = {};
    // A read of 3 and then a read of up to 13 return 3 and 4: reads take at most what is queued,
    // in order.
    EXPECT_EQ(device.read(buffer, 3).valueOr(0), 3u);
    EXPECT_EQ(device.read(buffer + 3, sizeof buffer - 3).valueOr(0), 4u);
    EXPECT_EQ(std::string(buffer, 7), std::string("hello\x00\xFF", 7));
    // valueOr(99) makes a failing read show as 99, so 0 here means a successful read that returned
    // at once with nothing.
    EXPECT_EQ(device.read(buffer, sizeof buffer).valueOr(99), 0u) << "reads never wait";
}

// Bytes already queued when the wait starts are reported at once. (Windows
// raises EV_RXCHAR only for bytes that arrive during the wait, which the
// device makes up for; Wine reports queued bytes itself, so under Wine this
// holds either way.)
TEST_F(SerialTest, BytesQueuedBeforeTheWaitAreReportedAtOnce) {
    device.setEventMask(platform::kEventRxChar);
    ASSERT_TRUE(devices().send(kPort, "abc"));
    // The wait starts only once all three bytes are queued, so it can only be ended by bytes that
    // were there before it began.
    const auto deadline = Clock::now() + 5s;
    while (device.queued().valueOr(0) < 3 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    auto waited = std::async(std::launch::async, [this] { return device.waitEvent(); });
    ASSERT_EQ(waited.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(waited.get().valueOr(0), unsigned(platform::kEventRxChar));
}

TEST_F(SerialTest, AWriteReachesTheDeviceAndTheTransmitSideReportsEmpty) {
    device.setEventMask(platform::kEventTxEmpty);
    auto waited = std::async(std::launch::async, [this] { return device.waitEvent(); });
    // The pause lets the waiting thread enter waitEvent before the write, so the empty transmit
    // side is reported during the wait.
    std::this_thread::sleep_for(100ms);
    const auto written = device.write("ping\r\n", 6);
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_EQ(written.value(), 6u);
    // The pty side reads exactly the 6 bytes written, the CR and LF included.
    EXPECT_EQ(devices().receive(kPort, 6), "ping\r\n");
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waited.get().valueOr(0), unsigned(platform::kEventTxEmpty));
    EXPECT_TRUE(device.outputDrained().valueOr(false));
}

TEST_F(SerialTest, ChangingTheMaskOrClosingEndsAPendingWait) {
    device.setEventMask(platform::kEventRxChar);
    auto changed = std::async(std::launch::async, [this] { return device.waitEvent(); });
    std::this_thread::sleep_for(200ms);
    // A mask of 0 ends the pending wait successfully with value 0, not with an error.
    device.setEventMask(0);
    ASSERT_EQ(changed.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(changed.get().valueOr(99), 0u);
    // With the mask at 0, a new wait fails at once with kNoEventMask; it runs on this thread, so a
    // blocking wait would hang the test.
    EXPECT_EQ(device.waitEvent().status().code(), platform::kNoEventMask);

    device.setEventMask(platform::kEventRxChar);
    auto closed = std::async(std::launch::async, [this] { return device.waitEvent(); });
    std::this_thread::sleep_for(200ms);
    device.close();
    ASSERT_EQ(closed.wait_for(2s), std::future_status::ready);
    const auto result = closed.get();
    // After close, the wait may end either with an error or with 0; both are accepted.
    EXPECT_TRUE(!result.ok() || result.value() == 0);
}

// The device takes nothing: the write blocks until it is released, and
// returns what went out.
TEST_F(SerialTest, ABlockedWriteIsReleasedByAbortAndByClose) {
    // 300000 bytes is far more than the pty takes without reading, so the write stays blocked.
    const std::string lots(300000, 'x');
    auto first = std::async(std::launch::async, [&] { return device.write(lots.data(), lots.size()); });
    EXPECT_EQ(first.wait_for(500ms), std::future_status::timeout) << "the write did not block";
    const auto released = Clock::now();
    device.abortWrite();
    ASSERT_EQ(first.wait_for(3s), std::future_status::ready);
    // abortWrite must release the write within 2 s of the call.
    EXPECT_LT(Clock::now() - released, 2s);
    const auto count = first.get();
    ASSERT_TRUE(count.ok()) << count.status().message();
    // An aborted write is a success with a partial count, not a failure.
    EXPECT_LT(count.value(), lots.size());

    auto second = std::async(std::launch::async, [&] { return device.write(lots.data(), lots.size()); });
    EXPECT_EQ(second.wait_for(500ms), std::future_status::timeout);
    // Close releases the second blocked write; TearDown's later close and pull then act on an
    // already closed device.
    device.close();
    ASSERT_EQ(second.wait_for(3s), std::future_status::ready);
    const auto afterClose = second.get();
    EXPECT_TRUE(!afterClose.ok() || afterClose.value() < lots.size());
}

// A write gets 250 ms a byte: to a device that takes nothing more, a write
// of 4 bytes ends after about a second with what went out, and no failure.
TEST_F(SerialTest, AWriteToAFullDeviceEndsAtItsTimeout) {
    // After fill the pty takes no more bytes, so every byte of the write waits out its timeout.
    ASSERT_TRUE(devices().fill(kPort));
    const auto started = Clock::now();
    const auto written = device.write("abcd", 4);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_LT(written.value(), 4u);
    // 4 bytes × 250 ms gives about 1000 ms; the bound of 900 ms leaves 100 ms of slack below that.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
}

// A device pulled while a write blocks and a wait is pending: both end, and
// the device then reads as gone, never as "no data".
TEST_F(SerialTest, ADeviceRemovedInTheMiddleOfAWriteEndsItAndReadsAsGone) {
    const std::string lots(300000, 'x');
    auto writing = std::async(std::launch::async, [&] { return device.write(lots.data(), lots.size()); });
    EXPECT_EQ(writing.wait_for(500ms), std::future_status::timeout);
    // The port is pulled while the write is still blocked in the device.
    ASSERT_TRUE(devices().pull(kPort));
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
    const auto written = writing.get();
    EXPECT_TRUE(!written.ok() || written.value() < lots.size());
    // kDeviceGone must be reported here, which keeps a removed port apart from an empty queue that
    // reads as 0.
    EXPECT_EQ(device.queued().status().code(), platform::kDeviceGone) << device.queued().status().message();
    // The mask is set after removal, and the wait must fail instead of blocking on a device that
    // is gone.
    device.setEventMask(platform::kEventRxChar);
    const auto waited = device.waitEvent();
    EXPECT_FALSE(waited.ok());
    EXPECT_FALSE(device.write("x", 1).ok());
}

// No fixture here, so no port is bound. Bare names, the numbers 0 and 256, a leading zero, a
// doubled prefix, trailing letters, an empty path, LPT and an overflowing number all give
// kNoSuchPort, which maps to Absent.
TEST(SerialOpen, OnlyComDevicePathsOpenAndAbsentPortsSaySo) {
    SerialDevice device;
    for (const char* path : {"COM21", "\\\\.\\COM0", "\\\\.\\COM256", "\\\\.\\COM021", "\\\\.\\\\\\.\\COM21",
                             "\\\\.\\COM2x", "", "\\\\.\\LPT1", "\\\\.\\COM99999999999"}) {
        const platform::Status opened = device.open(path);
        EXPECT_EQ(opened.code(), platform::kNoSuchPort) << path;
        EXPECT_EQ(platform::openFailureOf(opened.code()), platform::OpenFailure::Absent) << path;
    }
    // COM200 has no device in the prefix: the system's "file not found".
    const platform::Status absent = device.open("\\\\.\\COM200");
    EXPECT_FALSE(absent.ok());
    EXPECT_EQ(platform::openFailureOf(absent.code()), platform::OpenFailure::Absent) << absent.message();
    // A failed open leaves the device closed.
    EXPECT_FALSE(device.isOpen());
}

// What the user is told: a port held by another program (share mode 0 makes
// Windows refuse the second opener with ERROR_ACCESS_DENIED; Wine lets it
// open, so this is checked by its code) is in use.
TEST(SerialOpen, AccessDeniedIsAPortInUse) {
    struct Case {
        int code;
        platform::OpenFailure failure;
    };
    // Code 5 and code 31 map to InUse; codes 2 and 3 and kNoSuchPort map to Absent.
    for (const Case c : {Case{5, platform::OpenFailure::InUse}, Case{2, platform::OpenFailure::Absent},
                         Case{3, platform::OpenFailure::Absent}, Case{31, platform::OpenFailure::InUse},
                         Case{platform::kNoSuchPort, platform::OpenFailure::Absent}})
        EXPECT_EQ(platform::openFailureOf(c.code), c.failure) << c.code;
}

TEST_F(SerialTest, FlowControlGoesThroughTheDcbAndReadsBack) {
    // The order ends with None, so the port is left without flow control for the tests that
    // follow.
    for (auto flow : {platform::FlowControl::RtsCts, platform::FlowControl::XonXoff,
                      platform::FlowControl::None}) {
        const LineSettings wanted{9600, 8, Parity::None, StopBits::One, flow};
        const platform::Status set = device.configure(wanted);
        ASSERT_TRUE(set.ok()) << set.message();
        EXPECT_EQ(device.currentSettings().value(), wanted) << static_cast<int>(flow);
    }
}

// The pseudo-terminal behind the port has no modem lines: the calls say so
// (or, where the system makes them succeed, succeed), never fail otherwise.
TEST_F(SerialTest, ModemLinesOfAPseudoTerminalAreMissingNotFailed) {
    // The pty has no DTR, so only success or kNoModemLines is accepted; any other code fails the
    // test.
    const platform::Status set = device.setOutputLines(platform::kLineDtr, false);
    EXPECT_TRUE(set.ok() || set.code() == platform::kNoModemLines) << set.code() << " " << set.message();
    const auto lines = device.modemLines();
    EXPECT_TRUE(lines.ok() || lines.status().code() == platform::kNoModemLines)
        << lines.status().code() << " " << lines.status().message();
    // Waiting for a modem change is refused outright with kNoModemWait.
    EXPECT_EQ(device.waitModemChange().status().code(), platform::kNoModemWait);
}

TEST_F(SerialTest, ModemLineAndBreakRequestsReachTheStandIn) {
    auto standIn = std::make_shared<platform::ModemStandIn>(platform::ModemStandIn::Kind::AskedOnly);
    platform::installModemStandIn(standIn);
    EXPECT_TRUE(device.setOutputLines(platform::kLineRts, false).ok());
    EXPECT_TRUE(device.setBreak(true).ok());
    EXPECT_TRUE(device.setBreak(false).ok());
    standIn->setInputLines(platform::kLineCts | platform::kLineRi);
    EXPECT_EQ(device.modemLines().value() & platform::kInputLines, platform::kLineCts | platform::kLineRi);
    // After RTS is dropped, only DTR is reported as an output, so DTR is on and RTS off.
    EXPECT_EQ(standIn->outputLines(), platform::kLineDtr);
    // Three requests: the RTS change and the two break calls. Reading the lines does not count as
    // a request.
    EXPECT_EQ(standIn->requests().size(), 3u);
    ASSERT_TRUE(device.configure({9600, 8, Parity::None, StopBits::One, platform::FlowControl::RtsCts}).ok());
    // With RTS/CTS flow control, flow control drives RTS, so setting it by hand is refused.
    EXPECT_EQ(device.setOutputLines(platform::kLineRts, true).code(), platform::kRefused);
    platform::installModemStandIn(nullptr);
}

}  // namespace
