// What the serial device tests share: a pseudo-terminal held as the device,
// a way to see that a thread has reached its blocking wait, and a way to fill
// the line so that writes block.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/serial_device.h"
#include "tests/support/pty_pair.h"

namespace serial_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The kernel's id of the calling thread.
pid_t currentThreadId();

// Waits until the thread is asleep in the kernel (state S in /proc), which,
// once it has started a blocking call of the device, means it sits in that
// call's poll. False when that does not happen within the timeout.
bool waitUntilSleeping(pid_t threadId, std::chrono::milliseconds timeout = 5s);

// Writes to the slave until the pseudo-terminal takes nothing more (its
// master never reads). Call while the device is closed: the slave is opened
// here on its own. Returns the bytes written.
std::size_t fillOutput(const std::string& slavePath);

// Waits until at least n bytes are queued for reading (bytes written to the
// master reach the slave through the kernel's flip buffer, a moment later).
bool waitForQueued(const platform::SerialDevice& device, std::uint32_t n,
                   std::chrono::milliseconds timeout = 5s);

// A pseudo-terminal whose slave the device holds open.
class OpenDevice : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Status opened = device.open(pty.slavePath());
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    testing_support::PtyPair pty;
    platform::SerialDevice device;  // after pty: closed before the master goes
};

}  // namespace serial_test
