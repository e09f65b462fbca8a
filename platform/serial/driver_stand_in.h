// Test seams: stand-ins for the parts of a serial driver that
// pseudo-terminals do not have or that some drivers change.
//
// DriverStandIn: a driver that does not keep every line setting it is
// given, as some USB adapters silently change the word size, drop mark and
// space parity or give another stop-bit count. While one is installed, each
// line setting a device has accepted (flow control included) is handed to
// it, and the setting it returns is written to the device as the one the
// driver kept; the device then reads back and compares as always.
//
// ModemStandIn: the modem lines and break of a driver. While one is
// installed, every device sends its modem-line, break and line-wait requests
// here instead of to its driver, and the stand-in keeps each request with
// the time it came, so a test sees what was asked and when, and sets the
// input lines (CTS, DSR, DCD, RI) the other side would drive. It can play a
// driver that waits for line changes, one that can only be asked, and one
// without modem lines at all.
//
// Process-wide; installing an empty function or null restores the plain
// driver. Install and remove them while no device is being configured or
// is open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/serial/serial_device.h"

namespace platform {

using DriverStandIn = std::function<LineSettings(const LineSettings& given)>;

void installDriverStandIn(DriverStandIn standIn);

class ModemStandIn {
public:
    enum class Kind { WaitsForChanges, AskedOnly, NoModemLines };
    using Clock = std::chrono::steady_clock;
    struct Request {
        enum What { Raise, Drop, BreakOn, BreakOff } what;
        unsigned lines;  // Raise and Drop: the output lines named
        Clock::time_point at;
    };

    explicit ModemStandIn(Kind kind = Kind::WaitsForChanges) : kind_(kind) {}

    // The test's side.
    void setInputLines(unsigned inputLines);
    std::vector<Request> requests() const;
    unsigned outputLines() const;
    bool breakOn() const;
    // Waits until at least count requests have come; false after timeout.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Modem-line reads the device has made (a driver that is only asked).
    std::size_t reads() const;

    // The device's side (the calls of SerialDevice, same contract).
    Status setOutputLines(unsigned lines, bool raised);
    Result<unsigned> modemLines() const;
    Status setBreak(bool on);
    // Waits until the input lines change, or released() turns true (looked
    // at every few milliseconds; then fails with kNotOpen).
    Result<unsigned> waitModemChange(const std::function<bool()>& released);

private:
    Status refusedIfNoLines() const;

    const Kind kind_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    unsigned outputs_ = kOutputLines;  // a driver raises both at open
    unsigned inputs_ = 0;
    std::uint64_t inputChanges_ = 0;
    bool break_ = false;
    mutable std::size_t reads_ = 0;
    std::vector<Request> requests_;
};

void installModemStandIn(std::shared_ptr<ModemStandIn> standIn);
// The installed stand-in, or null.
std::shared_ptr<ModemStandIn> currentModemStandIn();

}  // namespace platform
