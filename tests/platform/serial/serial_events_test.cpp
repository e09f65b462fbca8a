// waitEvent against pseudo-terminals: what ends a wait (data, a drained
// write, a mask change, a vanished device, close), how fast a cancel lands,
// and close racing the threads that use the device.
#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "tests/platform/serial/serial_test_helpers.h"

namespace serial_test {
namespace {

using platform::kEventRxChar;
using platform::kEventTxEmpty;
using platform::SerialDevice;

// A waitEvent on its own thread that the test has seen block.
class PendingWait {
public:
    explicit PendingWait(SerialDevice& device)
        : result_(std::async(std::launch::async, [this, &device] {
              threadId_ = currentThreadId();
              auto result = device.waitEvent();
              returned_ = Clock::now();
              return result;
          })) {}

    // True once the waiting thread sleeps in its poll.
    bool blocked() {
        while (threadId_.load() == 0) std::this_thread::yield();
        return waitUntilSleeping(threadId_.load());
    }
    // The result, or nullopt if the wait did not end within the timeout.
    std::optional<platform::Result<unsigned>> result(std::chrono::milliseconds timeout = 5s) {
        if (result_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return result_.get();
    }
    Clock::time_point returnedAt() const { return returned_; }  // after result()

private:
    std::atomic<pid_t> threadId_{0};
    Clock::time_point returned_;
    std::future<platform::Result<unsigned>> result_;
};

class SerialEventsTest : public OpenDevice {
protected:
    void SetUp() override {
        OpenDevice::SetUp();
        device.setEventMask(kEventRxChar | kEventTxEmpty);
    }
    // Ends a wait that a failing test left pending, so that the test ends.
    void TearDown() override { device.close(); }
};

TEST_F(SerialEventsTest, WaitWithoutMaskFailsAtOnce) {
    device.setEventMask(0);
    auto result = device.waitEvent();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.status().code(), platform::kNoEventMask);
}

TEST_F(SerialEventsTest, ChangingTheMaskEndsAPendingWaitPromptly) {
    std::vector<double> latencies;
    for (int run = 0; run < 20; ++run) {
        device.setEventMask(kEventRxChar | kEventTxEmpty);
        PendingWait wait(device);
        ASSERT_TRUE(wait.blocked());
        const auto cancelled = Clock::now();
        device.setEventMask(0);
        auto result = wait.result();
        ASSERT_TRUE(result.has_value()) << "the wait did not end";
        ASSERT_TRUE(result->ok()) << result->status().message();
        EXPECT_EQ(result->value(), 0u);
        latencies.push_back(millisecondsBetween(cancelled, wait.returnedAt()));
    }
    std::sort(latencies.begin(), latencies.end());
    std::cout << "[ figure ] cancel ended the wait after median " << latencies[10] << " ms, max "
              << latencies.back() << " ms\n";
    EXPECT_LT(latencies[10], 10.0);
    EXPECT_LT(latencies.back(), 50.0);
}

TEST_F(SerialEventsTest, ReceivedDataEndsTheWait) {
    PendingWait wait(device);
    ASSERT_TRUE(wait.blocked());
    pty.writeAll("x");
    auto result = wait.result();
    ASSERT_TRUE(result.has_value()) << "the wait did not end";
    ASSERT_TRUE(result->ok()) << result->status().message();
    EXPECT_EQ(result->value(), unsigned{kEventRxChar});

    // Level-triggered: bytes still queued end the next wait at once.
    auto again = device.waitEvent();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), unsigned{kEventRxChar});
}

TEST_F(SerialEventsTest, TransmitEmptyIsReportedOncePerWrite) {
    PendingWait wait(device);
    ASSERT_TRUE(wait.blocked());
    ASSERT_EQ(device.write("abc", 3).valueOr(0), 3u);
    auto result = wait.result();
    ASSERT_TRUE(result.has_value()) << "the wait did not end";
    ASSERT_TRUE(result->ok()) << result->status().message();
    EXPECT_EQ(result->value(), unsigned{kEventTxEmpty});

    // Reported already: the next wait blocks until something else happens.
    PendingWait next(device);
    ASSERT_TRUE(next.blocked());
    device.setEventMask(kEventRxChar | kEventTxEmpty);
    auto ended = next.result();
    ASSERT_TRUE(ended.has_value() && ended->ok());
    EXPECT_EQ(ended->value(), 0u);

    // A write made while nobody waits is reported by the next wait.
    ASSERT_EQ(device.write("d", 1).valueOr(0), 1u);
    auto later = device.waitEvent();
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.value(), unsigned{kEventTxEmpty});
    EXPECT_EQ(pty.readExactly(4), "abcd");
}

TEST_F(SerialEventsTest, TransmitEmptyIsNotReportedOutsideTheMask) {
    device.setEventMask(kEventRxChar);
    PendingWait wait(device);
    ASSERT_TRUE(wait.blocked());
    ASSERT_EQ(device.write("abc", 3).valueOr(0), 3u);
    ASSERT_TRUE(wait.blocked());  // woken by the write, asleep again
    pty.writeAll("r");
    auto result = wait.result();
    ASSERT_TRUE(result.has_value() && result->ok());
    EXPECT_EQ(result->value(), unsigned{kEventRxChar});
}

TEST_F(SerialEventsTest, VanishedDeviceEndsTheWaitWithDeviceGone) {
    PendingWait wait(device);
    ASSERT_TRUE(wait.blocked());
    pty.closeMaster();
    auto result = wait.result();
    ASSERT_TRUE(result.has_value()) << "the wait did not end";
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->status().code(), platform::kDeviceGone);
}

TEST_F(SerialEventsTest, CloseEndsAPendingWait) {
    PendingWait wait(device);
    ASSERT_TRUE(wait.blocked());
    device.close();
    auto result = wait.result();
    ASSERT_TRUE(result.has_value()) << "the wait did not end";
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->status().code(), platform::kNotOpen);
}

// A watcher, a reader and a writer keep using the device while the owner
// closes it; every thread must end with kNotOpen, none may hang or touch a
// closed descriptor. Meant for ThreadSanitizer as much as for the asserts.
TEST(SerialDeviceCloseRace, ThreadsUsingTheDeviceEndWhenItCloses) {
    for (int round = 0; round < 20; ++round) {
        testing_support::PtyPair pty;
        SerialDevice device;
        ASSERT_TRUE(device.open(pty.slavePath()).ok());
        device.setEventMask(kEventRxChar | kEventTxEmpty);
        std::atomic<int> turns{0};

        auto untilClosed = [&](auto step) {
            return std::async(std::launch::async, [&, step] {
                for (;;) {
                    platform::Status status = step();
                    turns.fetch_add(1);
                    if (status.code() == platform::kNotOpen) return true;
                    if (!status.ok()) return false;
                }
            });
        };
        auto watcher = untilClosed([&] {
            auto event = device.waitEvent();
            if (!event.ok()) return event.status();
            char buffer[64];
            return device.read(buffer, sizeof buffer).status();
        });
        auto reader = untilClosed([&] { return device.queued().status(); });
        auto writer = untilClosed([&] { return device.write("0123456789abcdef", 16).status(); });

        pty.writeAll(std::string(200, 'r'));
        while (turns.load() < 50) std::this_thread::yield();
        device.close();
        for (auto* thread : {&watcher, &reader, &writer}) {
            ASSERT_EQ(thread->wait_for(5s), std::future_status::ready) << "round " << round;
            EXPECT_TRUE(thread->get()) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace serial_test
