// SerialDevice against pseudo-terminals: exclusive open, line settings,
// read, write with its time bound, abort, purge, and a device that vanishes.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <iostream>
#include <thread>

#include "tests/platform/serial/serial_test_helpers.h"
#include "tests/support/temp_dir.h"

namespace serial_test {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::SerialDevice;
using platform::StopBits;

using SerialDeviceTest = OpenDevice;

TEST_F(SerialDeviceTest, SecondOpenerInThisProcessIsRefusedUntilClosed) {
    SerialDevice second;
    platform::Status refused = second.open(pty.slavePath());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), EBUSY);
    EXPECT_NE(refused.message().find(pty.slavePath()), std::string::npos) << refused.message();
    EXPECT_FALSE(second.isOpen());

    device.close();
    platform::Status opened = second.open(pty.slavePath());
    EXPECT_TRUE(opened.ok()) << opened.message();
}

TEST_F(SerialDeviceTest, SecondOpenerInAnotherProcessIsRefused) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SerialDevice second;
        platform::Status status = second.open(pty.slavePath());
        ::_exit(status.ok() ? 1 : (status.code() == EBUSY ? 0 : 2));
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "1: the child opened the held device; 2: other error";
}

TEST(SerialDeviceOpen, FailuresCarryTheSystemsMessage) {
    testing_support::TempDir dir;
    dir.write("plain-file", "not a tty");
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {{dir.file("missing"), ENOENT}, {dir.file("plain-file"), ENOTTY}};
    for (const Case& c : cases) {
        SerialDevice device;
        platform::Status status = device.open(c.path);
        EXPECT_EQ(status.code(), c.code) << status.message();
        EXPECT_NE(status.message().find(c.path), std::string::npos) << status.message();
        EXPECT_FALSE(device.isOpen());
    }
}

TEST(SerialDeviceClosed, EveryCallFailsWithNotOpen) {
    testing_support::PtyPair pty;
    SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath()).ok());
    device.close();
    device.close();  // harmless
    char buffer[4];
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.configure(LineSettings{}).code(), platform::kNotOpen);
    EXPECT_EQ(device.currentSettings().status().code(), platform::kNotOpen);
    EXPECT_EQ(device.queued().status().code(), platform::kNotOpen);
    EXPECT_EQ(device.read(buffer, sizeof buffer).status().code(), platform::kNotOpen);
    EXPECT_EQ(device.write("x", 1).status().code(), platform::kNotOpen);
    EXPECT_EQ(device.purge(true, true).code(), platform::kNotOpen);
    device.setEventMask(platform::kEventRxChar);
    EXPECT_EQ(device.waitEvent().status().code(), platform::kNotOpen);
    device.abortWrite();
}

TEST_F(SerialDeviceTest, AcceptedSettingsReadBackWhatAPtyKeeps) {
    // A pseudo-terminal keeps the rate, CSTOPB and the input flags but forces
    // CS8 and clears PARENB, so word size and parity are not compared here.
    const LineSettings accepted[] = {
        {110, 8, Parity::None, StopBits::One, false},
        {14400, 8, Parity::None, StopBits::Two, true},
        {56000, 7, Parity::Even, StopBits::One, true},
        {128000, 8, Parity::Mark, StopBits::One, false},
        {256000, 8, Parity::Space, StopBits::Two, true},
        {921600, 5, Parity::Odd, StopBits::OneAndHalf, false},
    };
    for (const LineSettings& s : accepted) {
        SCOPED_TRACE(s.baudRate);
        platform::Status configured = device.configure(s);
        ASSERT_TRUE(configured.ok()) << configured.message();
        auto now = device.currentSettings();
        ASSERT_TRUE(now.ok()) << now.status().message();
        EXPECT_EQ(now.value().baudRate, s.baudRate);
        EXPECT_EQ(now.value().stopBits == StopBits::One, s.stopBits == StopBits::One);
        EXPECT_EQ(now.value().checkParity, s.checkParity);
    }
}

TEST_F(SerialDeviceTest, RefusedSettingLeavesTheDeviceAsItWas) {
    const LineSettings before{14400, 8, Parity::None, StopBits::Two, true};
    ASSERT_TRUE(device.configure(before).ok());
    const LineSettings refused[] = {
        {9600, 5, Parity::None, StopBits::Two, false},
        {9600, 8, Parity::None, StopBits::OneAndHalf, false},
        {1000000, 8, Parity::None, StopBits::One, false},
        {9600, 9, Parity::None, StopBits::One, false},
    };
    for (const LineSettings& s : refused) {
        SCOPED_TRACE(::testing::Message() << s.baudRate << " " << int{s.dataBits});
        EXPECT_EQ(device.configure(s).code(), platform::kRefused);
        auto now = device.currentSettings();
        ASSERT_TRUE(now.ok());
        EXPECT_EQ(now.value(), before);
    }
}

TEST_F(SerialDeviceTest, ReadTakesOnlyWhatIsQueuedWithoutWaiting) {
    char buffer[100];
    auto start = Clock::now();
    auto empty = device.read(buffer, sizeof buffer);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), 0u);

    pty.writeAll("0123456789");
    ASSERT_TRUE(waitForQueued(device, 10));
    auto part = device.read(buffer, 4);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(std::string(buffer, part.value()), "0123");
    EXPECT_EQ(device.queued().value(), 6u);

    start = Clock::now();
    auto rest = device.read(buffer, sizeof buffer);
    const double elapsed = millisecondsBetween(start, Clock::now());
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(std::string(buffer, rest.value()), "456789");
    EXPECT_LT(elapsed, 50.0);
}

TEST_F(SerialDeviceTest, WriteHandsTheBytesToTheLine) {
    const std::string text = "hello, device";
    auto written = device.write(text.data(), text.size());
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_EQ(written.value(), text.size());
    EXPECT_EQ(pty.readExactly(text.size()), text);
}

TEST_F(SerialDeviceTest, PurgeDropsTheInputQueue) {
    pty.writeAll("stale bytes");
    ASSERT_TRUE(waitForQueued(device, 11));
    ASSERT_TRUE(device.purge(true, false).ok());
    EXPECT_EQ(device.queued().value(), 0u);
    EXPECT_TRUE(device.purge(false, true).ok());
    EXPECT_TRUE(device.purge(false, false).ok());
}

// The master never reads, so once the line is full a write can only time out
// or be released.
class FullLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(fillOutput(pty.slavePath()), 0u);
        platform::Status opened = device.open(pty.slavePath());
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    testing_support::PtyPair pty;
    SerialDevice device;
};

TEST_F(FullLine, WriteEndsAfterQuarterSecondPerByte) {
    device.abortWrite();  // before the write: must not cut it short
    const auto start = Clock::now();
    auto written = device.write("abcd", 4);
    const double elapsed = millisecondsBetween(start, Clock::now());
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_LT(written.value(), 4u);
    EXPECT_GE(elapsed, 990.0);
    EXPECT_LT(elapsed, 2000.0);
    std::cout << "[ figure ] 4-byte write on a full line returned after " << elapsed << " ms\n";
}

TEST_F(FullLine, AbortWriteReleasesABlockedWrite) {
    std::atomic<pid_t> writerId{0};
    Clock::time_point returned;
    auto writer = std::async(std::launch::async, [&] {
        writerId = currentThreadId();
        const std::string block(1000, 'w');  // 250 s allowed
        auto result = device.write(block.data(), block.size());
        returned = Clock::now();
        return result;
    });
    while (writerId.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    const auto aborted = Clock::now();
    device.abortWrite();
    if (writer.wait_for(5s) != std::future_status::ready) {
        device.close();  // releases it, so that the test ends
        FAIL() << "abortWrite did not release the write";
    }
    auto result = writer.get();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_LT(result.value(), 1000u);
    const double latency = millisecondsBetween(aborted, returned);
    EXPECT_LT(latency, 50.0);
    std::cout << "[ figure ] abortWrite released the write after " << latency << " ms\n";
}

TEST_F(FullLine, CloseReleasesABlockedWrite) {
    std::atomic<pid_t> writerId{0};
    auto writer = std::async(std::launch::async, [&] {
        writerId = currentThreadId();
        return device.write("0123456789", 10);
    });
    while (writerId.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    device.close();
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    auto result = writer.get();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_LT(result.value(), 10u);
}

TEST_F(SerialDeviceTest, VanishedDeviceFailsEveryCallWithDeviceGone) {
    pty.closeMaster();
    char buffer[8];
    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    const auto start = Clock::now();
    EXPECT_EQ(device.queued().status().code(), platform::kDeviceGone);
    EXPECT_EQ(device.read(buffer, sizeof buffer).status().code(), platform::kDeviceGone);
    EXPECT_EQ(device.write("x", 1).status().code(), platform::kDeviceGone);
    EXPECT_EQ(device.waitEvent().status().code(), platform::kDeviceGone);
    EXPECT_EQ(device.configure(LineSettings{}).code(), platform::kDeviceGone);
    EXPECT_EQ(device.currentSettings().status().code(), platform::kDeviceGone);
    EXPECT_LT(millisecondsBetween(start, Clock::now()), 1000.0);
    device.close();
    EXPECT_FALSE(device.isOpen());
}

}  // namespace
}  // namespace serial_test
