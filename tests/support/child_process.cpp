/*
 * Runs a program with its standard input, output and error on pipes, in an environment copied from
 * the current one with the given names replaced. readLine gathers stdout in a buffer until a whole
 * line is there. waitEnded polls a pidfd so the wait can time out, and it reaps the child once.
 * The destructor kills and reaps a child not yet reaped and closes each descriptor still held.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, so poll returns at once instead of taking a negative value as wait
// forever.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Inherited entries whose names are overridden are skipped, so each name appears once.
        if (!overrides.contains(name)) env.push_back(text);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// The pointers point into the strings, so the vector given here must outlive their use; a
// temporary from this call lasts until posix_spawn returns.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the copies made onto 0, 1 and 2
    // do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = childEnvironment(environment);
    int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers(argv).data(),
                              pointers(env).data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed here, so stdout reads end of file once the child is gone.
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    ::fcntl(stderr_, F_SETFL, O_NONBLOCK);  // stderrText must not wait for a live child
    if (error != 0) throw std::runtime_error("cannot start " + program);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd_ < 0) throw std::runtime_error("pidfd_open failed");
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {pidFd_, stdin_, stdout_, stderr_})
        if (fd >= 0) ::close(fd);
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (stdoutBuffer_.find('\n') == std::string::npos) {
        pollfd p{stdout_, POLLIN, 0};
        // On timeout or error an empty string comes back, and a partial line stays buffered for
        // the next call.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) return "";
        char buffer[256];
        ssize_t got = ::read(stdout_, buffer, sizeof buffer);
        if (got <= 0) return "";
        stdoutBuffer_.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t end = stdoutBuffer_.find('\n');
    std::string line = stdoutBuffer_.substr(0, end);
    stdoutBuffer_.erase(0, end + 1);
    return line;
}

void ChildProcess::closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
}

void ChildProcess::sendSignal(int signal) const { ::kill(pid_, signal); }

bool ChildProcess::waitEnded(std::chrono::milliseconds timeout) {
    if (reaped_) return true;
    pollfd p{pidFd_, POLLIN, 0};
    // A readable pidfd means the child has ended, so waitpid does not block.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    if (::waitpid(pid_, &status_, 0) != pid_) return false;
    reaped_ = true;
    return true;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (reaped_ || !waitEnded(timeout)) return std::nullopt;
    return WIFEXITED(status_) ? std::optional<int>(WEXITSTATUS(status_)) : std::nullopt;
}

std::string ChildProcess::stderrText() {
    std::string text;
    char buffer[1024];
    ssize_t got = 0;
    // With the descriptor nonblocking, the loop stops once the pipe is empty, even while the child
    // lives.
    while ((got = ::read(stderr_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

}  // namespace testing_support
