// A watchdog linked into every Linux test program: a test that runs far
// longer than any test should (or a program that does not end after its
// last test) is named on stderr with the stacks of all its threads, and the
// program aborts. A hung test then fails at once and says where it hung,
// instead of running into CTest's timeout with nothing but its start line.
//
// The limit is TELVARINDO_TEST_WATCHDOG_S seconds (default 300; 0 turns the
// watchdog off). Stacks come from gdb when the machine has it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int LimitSeconds() {
    const char* text = std::getenv("TELVARINDO_TEST_WATCHDOG_S");
    if (text == nullptr || *text == '\0') return 300;
    return std::atoi(text);
}

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Where each thread waits in the kernel (its wait channel, and its kernel
// stack where the machine lets us read it): a thread blocked in a system
// call shows only the call in gdb.
void PrintKernelWaits() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::fprintf(stderr, "task %s (%s): waits in %s\n", task.path().filename().c_str(),
                     ReadSmallFile(task.path() / "comm").c_str(),
                     ReadSmallFile(task.path() / "wchan").c_str());
        const std::string stack = ReadSmallFile(task.path() / "stack");
        if (!stack.empty()) std::fprintf(stderr, "%s", stack.c_str());
    }
}

// Runs gdb on this process; its output goes to our stderr.
void PrintAllStacks() {
    // Yama's ptrace scope lets only an ancestor attach unless we allow it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(2, 1);
        ::execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off",
                 "-ex", "thread apply all bt 30", static_cast<char*>(nullptr));
        std::fputs("watchdog: gdb is not installed, no stacks\n", stderr);
        ::_exit(127);
    }
    if (child < 0) return;
    // gdb gets two minutes; a gdb that hangs must not hold the abort back.
    for (int waited = 0; waited < 1200; ++waited) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// What the watchdog's thread looks at. It is never freed: the listener that
// sets it belongs to gtest, which deletes it at the program's end while the
// thread may still look.
struct Watch {
    std::chrono::seconds limit;
    std::mutex lock;
    std::string what;  // the running test, or "" between tests
    Clock::time_point since;

    void arm(std::string running) {
        std::scoped_lock guard(lock);
        what = std::move(running);
        since = Clock::now();
    }

    [[noreturn]] void run() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string hung;
            {
                std::scoped_lock guard(lock);
                if (what.empty() || Clock::now() - since < limit) continue;
                hung = what;
            }
            std::fprintf(stderr, "\nwatchdog: %s still running after %lld s; the threads:\n",
                         hung.c_str(), static_cast<long long>(limit.count()));
            PrintKernelWaits();
            PrintAllStacks();
            std::fprintf(stderr, "watchdog: %s hung\n", hung.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
};

class WatchdogListener : public ::testing::EmptyTestEventListener {
public:
    explicit WatchdogListener(Watch* watch) : watch_(watch) {}

private:
    void OnTestStart(const ::testing::TestInfo& test) override {
        watch_->arm(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { watch_->arm(""); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        watch_->arm("the program's end after its last test");
    }

    Watch* watch_;
};

// Registered before main runs the tests.
const bool kInstalled = [] {
    const int limit = LimitSeconds();
    if (limit <= 0) return false;
    static Watch* const watch = new Watch{std::chrono::seconds(limit), {}, "", Clock::now()};
    std::thread([] { watch->run(); }).detach();
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener(watch));
    return true;
}();

}  // namespace
