// SerialDevice against pseudo-terminals: exclusive open, line settings,
// read, write with its time bound, abort, purge, and a device that vanishes.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "platform/serial/driver_stand_in.h"
#include "tests/platform/serial/serial_test_helpers.h"
#include "tests/support/temp_dir.h"

namespace serial_test {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::SerialDevice;
using platform::StopBits;

using SerialDeviceTest = OpenDevice;

// Checks three things about a refused second open: the code is EBUSY, the message names the path,
// and the refusal lasts only while the first device is open, so the same object opens the path
// once `device` is closed.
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
    // The child must not run test assertions of its own, so it reports through its exit status
    // instead: 0 when the open is refused with EBUSY, 1 when it opens the device the parent holds,
    // 2 for any other failure.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SerialDevice second;
        platform::Status status = second.open(pty.slavePath());
        ::_exit(status.ok() ? 1 : (status.code() == EBUSY ? 0 : 2));
    }
    int wstatus = 0;
    // WIFEXITED guards against reading WEXITSTATUS from a child that died by a signal rather than
    // by `_exit`.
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
    // A missing path must fail with ENOENT, and an existing regular file with ENOTTY, so the open
    // has to check that the file is a terminal. In both cases the message must contain the path.
    const Case cases[] = {{dir.file("missing"), ENOENT}, {dir.file("plain-file"), ENOTTY}};
    for (const Case& c : cases) {
        SerialDevice device;
        platform::Status status = device.open(c.path);
        EXPECT_EQ(status.code(), c.code) << status.message();
        EXPECT_NE(status.message().find(c.path), std::string::npos) << status.message();
        EXPECT_FALSE(device.isOpen());
    }
}

// Closing twice is allowed. After that, every call that returns a status must report kNotOpen.
// setEventMask and abortWrite return nothing, so the test only needs them to return.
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

// CSTOPB is a single flag, so the only stop-bit fact that survives a read-back is whether the
// setting is One. For example, OneAndHalf at 921600 has to read back as something other than One.
TEST_F(SerialDeviceTest, AcceptedSettingsReadBackWhatAPtyKeeps) {
    // A pseudo-terminal keeps the rate and CSTOPB but forces CS8 and clears
    // PARENB, so word size and parity are not compared here.
    const LineSettings accepted[] = {
        {110, 8, Parity::None, StopBits::One},       {14400, 8, Parity::None, StopBits::Two},
        {56000, 7, Parity::Even, StopBits::One},     {128000, 8, Parity::Mark, StopBits::One},
        {256000, 8, Parity::Space, StopBits::Two},   {921600, 5, Parity::Odd, StopBits::OneAndHalf},
    };
    for (const LineSettings& s : accepted) {
        // Failures are labelled with the rate of the setting that caused them.
        SCOPED_TRACE(s.baudRate);
        platform::Status configured = device.configure(s);
        ASSERT_TRUE(configured.ok()) << configured.message();
        auto now = device.currentSettings();
        ASSERT_TRUE(now.ok()) << now.status().message();
        EXPECT_EQ(now.value().baudRate, s.baudRate);
        EXPECT_EQ(now.value().stopBits == StopBits::One, s.stopBits == StopBits::One);
    }
}

TEST(SerialDeviceLine, ReceivedBytesAreNeverReplacedByTheKernel) {
    // With INPCK and neither IGNPAR nor PARMRK, the kernel would hand every
    // byte with a parity or framing error over as 0x00; IGNPAR would drop it
    // and PARMRK would add 0xFF 0x00 before it. A second descriptor, opened
    // first, sees the terminal's input flags.
    testing_support::PtyPair pty;
    // This descriptor is opened before the device. O_NONBLOCK keeps the open from waiting, and
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int view = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(view, 0);
    termios left{};
    ::tcgetattr(view, &left);
    // These flags are set on purpose, so that configure has to clear them rather than find them
    // already clear.
    left.c_iflag |= INPCK | IGNPAR | PARMRK;  // as another program may leave it
    ::tcsetattr(view, TCSANOW, &left);

    SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath()).ok());
    // Parity::None is in the loop as well, because the flags must be cleared even when no parity
    // is asked for. ISTRIP is checked too, since it would clear the high bit of 0xFF and 0x80.
    for (Parity parity : {Parity::Even, Parity::Odd, Parity::Mark, Parity::Space, Parity::None}) {
        SCOPED_TRACE(static_cast<int>(parity));
        ASSERT_TRUE(device.configure({9600, 8, parity, StopBits::One}).ok());
        termios now{};
        ASSERT_EQ(::tcgetattr(view, &now), 0);
        EXPECT_EQ(now.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP), 0u);
    }
    // These bytes include 0x00, the value a marked error becomes, and 0xFF, which PARMRK would
    // double. They also include 0x80 and 0x7F, which differ only in the high bit.
    pty.writeAll(std::string("\x00\xff\x80\x7f", 4));
    ASSERT_TRUE(waitForQueued(device, 4));
    char buffer[8];
    auto got = device.read(buffer, sizeof buffer);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(buffer, got.value()), std::string("\x00\xff\x80\x7f", 4));
    device.close();
    ::close(view);
}

// A driver that does not keep what it is given; the device must notice.
class DriverRewrites : public OpenDevice {
protected:
    void TearDown() override { platform::installDriverStandIn({}); }
};

// Each pair of driver and requested setting starts from `before`, which is set with a plain
// driver. The rewriting driver then gets the request, and a change to either field must be refused
// with the old setting restored.
TEST_F(DriverRewrites, AFieldTheDriverChangedIsRefusedAndThePreviousSettingIsBack) {
    struct Case {
        const char* what;
        std::function<LineSettings(LineSettings)> driver;
    };
    const Case cases[] = {
        {"2 stop bits for 1",
         [](LineSettings s) {
             s.stopBits = StopBits::Two;
             return s;
         }},
        {"1 stop bit for 2",
         [](LineSettings s) {
             s.stopBits = StopBits::One;
             return s;
         }},
        {"the nearest rate it has, 10 % off",
         [](LineSettings s) {
             // For 57600 this gives 57600 / 10 * 9 = 51840, which is 10 % off and so outside the
             // rate tolerance.
             s.baudRate = s.baudRate / 10 * 9;
             return s;
         }},
    };
    const LineSettings before{14400, 8, Parity::None, StopBits::One};
    const LineSettings asked[] = {{57600, 8, Parity::None, StopBits::One},
                                  {57600, 8, Parity::None, StopBits::Two}};
    for (const Case& c : cases) {
        for (const LineSettings& wanted : asked) {
            SCOPED_TRACE(::testing::Message() << c.what << ", asked "
                                              << static_cast<int>(wanted.stopBits));
            platform::installDriverStandIn({});
            ASSERT_TRUE(device.configure(before).ok());
            platform::installDriverStandIn(c.driver);
            // The driver is called directly to predict what it will keep. Pairs where nothing
            // changes are skipped, for example "2 stop bits for 1" when Two was asked, because
            // there is nothing to refuse.
            const LineSettings kept = c.driver(wanted);
            if (kept.stopBits == wanted.stopBits && kept.baudRate == wanted.baudRate) continue;
            platform::Status status = device.configure(wanted);
            EXPECT_EQ(status.code(), platform::kRefused) << status.message();
            EXPECT_NE(status.message().find("did not keep"), std::string::npos)
                << status.message();
            // After the refusal, the settings that read back must be exactly the ones in force
            // before the rejected configure.
            EXPECT_EQ(device.currentSettings().value(), before);
        }
    }
}

TEST_F(DriverRewrites, ASettingTheDriverKeepsIsAccepted) {
    // The stand-in hands the setting on unchanged (within the rate's
    // tolerance): nothing to refuse.
    platform::installDriverStandIn([](LineSettings s) {
        // For 115200 this gives 1152 * 98 = 112896, which is 2 % off. That is accepted, and the
        // read-back reports the driver's rate rather than the one asked for.
        s.baudRate = s.baudRate / 100 * 98;
        return s;
    });
    const LineSettings wanted{115200, 8, Parity::None, StopBits::Two};
    platform::Status status = device.configure(wanted);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(device.currentSettings().value().baudRate, 112896u);
}

TEST_F(SerialDeviceTest, ReadTakesOnlyWhatIsQueuedWithoutWaiting) {
    char buffer[100];
    auto start = Clock::now();
    // On an empty queue the read returns 0 bytes straight away instead of blocking.
    auto empty = device.read(buffer, sizeof buffer);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), 0u);

    pty.writeAll("0123456789");
    ASSERT_TRUE(waitForQueued(device, 10));
    // A read smaller than the queue takes only its share and leaves the rest: 10 bytes queued
    // minus 4 taken leaves 6.
    auto part = device.read(buffer, 4);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(std::string(buffer, part.value()), "0123");
    EXPECT_EQ(device.queued().value(), 6u);

    start = Clock::now();
    auto rest = device.read(buffer, sizeof buffer);
    const double elapsed = millisecondsBetween(start, Clock::now());
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(std::string(buffer, rest.value()), "456789");
    // Under 50 ms means the read returned what was queued without waiting for more to arrive.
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
    // Purging only the input must empty the queue. Purging only the output, or neither, must still
    // succeed.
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
        // The line is filled before the device opens, so the device's very first write finds no
        // room.
        ASSERT_GT(fillOutput(pty.slavePath()), 0u);
        platform::Status opened = device.open(pty.slavePath());
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    testing_support::PtyPair pty;
    SerialDevice device;
};

// At a quarter second per byte, 4 bytes allow 4 × 250 = 1000 ms. The lower bound of 990 ms leaves
// room for clock granularity, and 2000 ms caps the wait. The abortWrite made before the write must
// not carry over and cut the write short.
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
        // 1000 bytes at 250 ms each would allow 250 s, so only abortWrite can end this write
        // within the 5 s wait.
        const std::string block(1000, 'w');  // 250 s allowed
        auto result = device.write(block.data(), block.size());
        returned = Clock::now();
        return result;
    });
    while (writerId.load() == 0) std::this_thread::yield();
    // Waiting until the writer thread sleeps makes sure the abort reaches a write that is already
    // blocked, not one that has yet to start.
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    const auto aborted = Clock::now();
    device.abortWrite();
    // If the write is not released, close is used to unblock it. Without that, the future's
    // destructor would wait on the writer and the test would hang.
    if (writer.wait_for(5s) != std::future_status::ready) {
        device.close();  // releases it, so that the test ends
        FAIL() << "abortWrite did not release the write";
    }
    auto result = writer.get();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_LT(result.value(), 1000u);
    // The latency runs from the abort to the time the writer thread recorded on its own return.
    const double latency = millisecondsBetween(aborted, returned);
    EXPECT_LT(latency, 50.0);
    std::cout << "[ figure ] abortWrite released the write after " << latency << " ms\n";
}

TEST_F(FullLine, AWriteCutShortByAVanishingDeviceReportsWhatWentOut) {
    constexpr std::size_t kLength = 1'000'000;  // far more than the line holds
    std::atomic<pid_t> writerId{0};
    auto writer = std::async(std::launch::async, [&] {
        writerId = currentThreadId();
        const std::string block(kLength, 'w');
        return device.write(block.data(), block.size());
    });
    while (writerId.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    // The "device" reads until the write's own bytes come (the line was full
    // of 'f'), so some went out; the write fills the line again and waits.
    // Then the device vanishes.
    const auto deadline = Clock::now() + 5s;
    bool sawWrite = false;
    while (!sawWrite && Clock::now() < deadline) {
        char taken[4096];
        const ssize_t got = ::read(pty.masterFd(), taken, sizeof taken);
        if (got > 0)
            sawWrite = std::string_view(taken, static_cast<std::size_t>(got)).find('w') !=
                       std::string_view::npos;
        else
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(sawWrite);
    // The short sleep and the second check for sleeping let the write refill the line and block
    // again. That leaves it partly sent when the master closes.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    pty.closeMaster();
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    auto result = writer.get();
    ASSERT_TRUE(result.ok()) << result.status().message();
    // A partial count between 0 and kLength is reported as a success. Only the next write reports
    // kDeviceGone.
    EXPECT_GT(result.value(), 0u);
    EXPECT_LT(result.value(), kLength);
    EXPECT_EQ(device.write("x", 1).status().code(), platform::kDeviceGone);
}

TEST_F(FullLine, CloseReleasesABlockedWrite) {
    std::atomic<pid_t> writerId{0};
    auto writer = std::async(std::launch::async, [&] {
        writerId = currentThreadId();
        return device.write("0123456789", 10);
    });
    while (writerId.load() == 0) std::this_thread::yield();
    // Close is called only once the writer is blocked, so the test exercises close releasing a
    // blocked write. The write then reports a short count rather than an error.
    ASSERT_TRUE(waitUntilSleeping(writerId.load()));
    device.close();
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    auto result = writer.get();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_LT(result.value(), 10u);
}

TEST_F(SerialDeviceTest, VanishedDeviceFailsEveryCallWithDeviceGone) {
    // The master is closed before any call, so the device is already gone by the time the first
    // call runs.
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
    // All six calls together must take less than 1 s, so none of them may wait out a timeout
    // before reporting kDeviceGone. Close must still succeed afterwards.
    EXPECT_LT(millisecondsBetween(start, Clock::now()), 1000.0);
    device.close();
    EXPECT_FALSE(device.isOpen());
}

}  // namespace
}  // namespace serial_test
