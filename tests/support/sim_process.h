// The simulator binary run as a child process, for tests, with
// TELVARINDO_PORTS set to the test's bindings directory. Its first line on
// stdout is "COMN -> /dev/pts/K".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

class SimProcess : public ChildProcess {
public:
    SimProcess(const std::vector<std::string>& args, const std::string& portsDir);
};

// The device path a binding points at, or "" when there is none.
std::string bindingTarget(const std::string& linkPath);

// A pty slave opened as a terminal would (raw, non-blocking), with deadline-
// bounded reading and writing.
class PortFd {
public:
    explicit PortFd(const std::string& path);  // throws when open fails
    ~PortFd();
    PortFd(const PortFd&) = delete;
    PortFd& operator=(const PortFd&) = delete;
    int fd() const { return fd_; }
    void close();
    void writeAll(const std::string& bytes);
    // Reads until n bytes have come or the timeout ends.
    std::string readExactly(std::size_t n,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

std::string readFile(const std::string& path);

}  // namespace testing_support
