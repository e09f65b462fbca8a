// The simulator binary run as a child process, for tests.
//
// The child gets TELVARINDO_PORTS set to the test's bindings directory and
// its stdout and stderr on pipes. Waiting uses poll on the pipe and on a
// pidfd, with deadlines, so a broken simulator fails the test instead of
// hanging it. The destructor kills a child that is still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class SimProcess {
public:
    SimProcess(const std::vector<std::string>& args, const std::string& portsDir);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The first line on stdout ("COMN -> /dev/pts/K"), or "" if the child
    // ends or stays silent until the timeout.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void sendSignal(int signal) const;
    // The exit status, or nullopt if the child has not ended within timeout
    // (or was ended by a signal).
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What the child has written to stderr so far (complete once it has ended).
    std::string stderrText();

private:
    pid_t pid_ = -1;
    int pidFd_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    bool reaped_ = false;
    std::string stdoutBuffer_;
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
