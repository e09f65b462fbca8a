// A program run as a child process, for tests.
//
// The child inherits the test's environment with the given variables set,
// and gets its stdin, stdout and stderr on pipes. Waiting uses poll on the
// pipe and on a pidfd, with deadlines, so a broken child fails the test
// instead of hanging it. The destructor kills a child that is still running.
//
// On Windows (child_process_win32.cpp) the child is a Windows program of
// the same prefix; its pipes are read as they fill until it ends, and
// signals do not exist.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& environment = {});
    virtual ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line on stdout, or "" if the child ends or stays silent until
    // the timeout.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The rest of stdout, up to the end the child gives it (it exits or
    // closes it), or what came until the timeout.
    std::string readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends the child's stdin (it reads end of file).
    void closeInput();
#ifndef _WIN32
    void sendSignal(int signal) const;
#endif
    // The exit status, or nullopt if the child has not ended within timeout
    // (or was ended by a signal).
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the child has ended, by exit or by a signal; false on timeout.
    bool waitEnded(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What the child has written to stderr so far (complete once it has ended).
    std::string stderrText();

private:
    pid_t pid_ = -1;
#ifdef _WIN32
    struct Running;  // the process, its stdin and the readers of its output
    std::unique_ptr<Running> running_;
#else
    int pidFd_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string stdoutBuffer_;
#endif
};

}  // namespace testing_support
