// COM ports for the Windows tests under Wine: pseudo-terminals that the
// Linux program pty_device (pty_device.cpp) makes and links into the
// prefix's dosdevices, so that COMn opens the terminal, while the test holds
// the device side through this object.
//
// The program named by TELVARINDO_PTY_DEVICE is started on first use, with
// a TCP connection on 127.0.0.1 to drive it; one per test program, shared by
// its tests (available() says false when it cannot be had, and the tests
// that need it fail with that reason). Calls from several threads take
// turns (a device's reader thread beside the test's own).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace testing_support {

class PtyDevices {
public:
    static PtyDevices& instance();
    bool available() const { return connection_ != ~0ull; }
    const std::string& failure() const { return failure_; }

    // A new pseudo-terminal answering as COMn (any earlier one of n goes);
    // returns its Linux path, empty on failure.
    std::string bind(int number);
    // Bytes the device sends: they arrive at the port as received data.
    bool send(int number, const std::string& bytes);
    // What the port sent, until count bytes have come or the time is up.
    std::string receive(int number, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Bytes the device sends without waiting: how many the terminal took
    // now (0 when its buffer is full).
    std::size_t sendSome(int number, const std::string& bytes);
    // What the port has sent once something came within timeout (at most
    // `most` bytes; empty when nothing came).
    std::string receiveSome(int number, std::size_t most, std::chrono::milliseconds timeout);
    // COMn's link goes, the terminal stays (the port can no longer be
    // opened, one open keeps working).
    bool unlink(int number);
    // The device stops taking bytes: the port's output fills up and stays
    // full (the device never reads).
    bool fill(int number);
    // The device goes away (an adapter pulled): the terminal's master is
    // closed and COMn's link removed.
    bool pull(int number);
    // Removes the prefix's COM links to the machine's own serial ports, so
    // that a program under test that opens whatever is listed cannot reach
    // them; false when that could not be made sure.
    bool guardMachinePorts();

    ~PtyDevices();

private:
    PtyDevices();
    std::string ask(const std::string& line);

    unsigned long long connection_ = ~0ull;  // the socket, ~0 when none
    void* process_ = nullptr;                // the program's process handle
    std::string failure_;
    std::string pending_;
    std::mutex turn_;  // one question and its answer at a time
};

}  // namespace testing_support
