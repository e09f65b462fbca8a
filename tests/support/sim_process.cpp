#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::vector<std::string> childEnvironment(const std::string& portsDir) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "TELVARINDO_PORTS=", 17) != 0) env.emplace_back(*entry);
    env.push_back("TELVARINDO_PORTS=" + portsDir);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& portsDir) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv{SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = childEnvironment(portsDir);
    int error = ::posix_spawn(&pid_, SIM_PATH, &actions, nullptr, pointers(argv).data(),
                              pointers(env).data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    stdout_ = out[0];
    stderr_ = err[0];
    ::fcntl(stderr_, F_SETFL, O_NONBLOCK);  // stderrText must not wait for a live child
    if (error != 0) throw std::runtime_error("cannot start " SIM_PATH);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd_ < 0) throw std::runtime_error("pidfd_open failed");
}

SimProcess::~SimProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {pidFd_, stdout_, stderr_})
        if (fd >= 0) ::close(fd);
}

std::string SimProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (stdoutBuffer_.find('\n') == std::string::npos) {
        pollfd p{stdout_, POLLIN, 0};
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

void SimProcess::sendSignal(int signal) const { ::kill(pid_, signal); }

std::optional<int> SimProcess::waitExit(std::chrono::milliseconds timeout) {
    if (reaped_) return std::nullopt;
    pollfd p{pidFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

std::string SimProcess::stderrText() {
    std::string text;
    char buffer[1024];
    ssize_t got = 0;
    while ((got = ::read(stderr_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

std::string bindingTarget(const std::string& linkPath) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(linkPath, error);
    return error ? std::string() : target.string();
}

PortFd::PortFd(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
}

PortFd::~PortFd() { close(); }

void PortFd::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PortFd::writeAll(const std::string& bytes) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("port write failed");
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0)
            throw std::runtime_error("port write timed out");
    }
}

std::string PortFd::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::string out;
    std::string buffer(64 * 1024, '\0');
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) break;
        ssize_t got = ::read(fd_, buffer.data(), std::min(buffer.size(), n - out.size()));
        if (got > 0)
            out.append(buffer.data(), static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testing_support
