// Pseudo-terminals bound as COM ports in a private device tree.
//
// The fixture points the device map at a temporary root (empty sysfs, its
// own bindings directory) before any port code runs, so the machine's own
// serial devices are never seen. bind(n) makes a pty answer as COMn; the
// test holds its master side as the device.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bound_ports.h"

class PortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A pty bound as COMn.
    testing_support::PtyPair& bind(int number) { return ports_->bind(number); }
    void unbind(int number) { ports_->unbind(number); }
    // The lock file a pty's device holds while it is open.
    static std::string lockFileOf(const testing_support::PtyPair& pty);

    static testing_support::PrivateDeviceRoots* roots_;
    std::unique_ptr<testing_support::BoundPorts> ports_;
};

// Records the notices the watcher posts: those of bytes waiting with their
// times, and how many told of a hung-up device.
class NoticeRecorder {
public:
    NoticeRecorder();   // installs itself as the main window's post
    ~NoticeRecorder();  // uninstalls
    std::size_t count() const;
    std::size_t goneCount() const;
    std::vector<std::chrono::steady_clock::time_point> times() const;
    // Waits until at least n notices have come, or the timeout.
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout);

private:
    static void record(unsigned message);
};

// Fills the pty's buffers while the "device" reads nothing, through a second
// handle on the same terminal, until the line stays full. False when the pty
// cannot be opened a second time.
bool FillPty(const std::string& slavePath);

// The content of a file, or nullopt when it does not exist.
std::optional<std::string> FileContent(const std::string& path);

// Waits until every thread of the process but the caller sleeps in the
// kernel (a freshly started watcher has purged and reached its event wait).
void WaitOtherThreadsAsleep();

// CPU time used by the whole process so far.
std::chrono::microseconds ProcessCpuTime();
