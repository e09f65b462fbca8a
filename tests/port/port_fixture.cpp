/*
 * Shared support for the port tests: one private device root for the whole suite, made before its
 * first test and deleted after its last, and a fresh set of bound ports for each test built on it.
 * NoticeRecorder puts a static function in place of the main window's post. That function records
 * data notices with their times and counts gone notices, in globals of this file, so the live
 * recorder is the one whose constructor last cleared them. The free helpers fill a pty, read a
 * file, wait for the other threads to sleep and read the process's CPU time.
 */
#include "tests/port/port_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "port/com_port.h"
#include "port/main_window_link.h"

// SetUp dereferences this, so SetUpTestSuite must have run first.
testing_support::PrivateDeviceRoots* PortTest::roots_ = nullptr;

void PortTest::SetUpTestSuite() { roots_ = new testing_support::PrivateDeviceRoots(); }

void PortTest::TearDownTestSuite() {
    delete roots_;
    roots_ = nullptr;
}

void PortTest::SetUp() { ports_ = std::make_unique<testing_support::BoundPorts>(*roots_); }

void PortTest::TearDown() { ports_.reset(); }

// For a slave at /dev/pts/5 this gives the lock directory plus "/LCK..5".
std::string PortTest::lockFileOf(const testing_support::PtyPair& pty) {
    return roots_->lockDir() + "/LCK.." +
           std::filesystem::path(pty.slavePath()).filename().string();
}

// Each round writes 4 KiB blocks until the non-blocking write stops taking bytes, then pauses 20
// ms so the terminal can move bytes along and free room. A round after the first that takes
// nothing means the line stays full. It gives up after 20 rounds and still returns true.
bool FillPty(const std::string& slavePath) {
    int filler = ::open(slavePath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (filler < 0) return false;
    std::vector<char> block(4096, 'f');
    for (int round = 0; round < 20; ++round) {
        ssize_t taken = 0;
        while (true) {
            ssize_t n = ::write(filler, block.data(), block.size());
            if (n <= 0) break;
            taken += n;
        }
        if (round > 0 && taken == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(filler);
    return true;
}

std::optional<std::string> FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {
std::mutex g_noticeLock;
std::vector<std::chrono::steady_clock::time_point> g_notices;
// Gone notices are only counted, so an atomic suffices outside the lock.
std::atomic<std::size_t> g_goneNotices{0};
}  // namespace

NoticeRecorder::NoticeRecorder() {
    std::scoped_lock lock(g_noticeLock);
    g_notices.clear();
    g_goneNotices = 0;
    SetMainWindowPost(&NoticeRecorder::record);
}

NoticeRecorder::~NoticeRecorder() { SetMainWindowPost(nullptr); }

void NoticeRecorder::record(unsigned message) {
    if (message == WM_PORT_GONE) ++g_goneNotices;
    if (message != WM_PORT_DATA) return;
    std::scoped_lock lock(g_noticeLock);
    g_notices.push_back(std::chrono::steady_clock::now());
}

std::size_t NoticeRecorder::count() const {
    std::scoped_lock lock(g_noticeLock);
    return g_notices.size();
}

std::size_t NoticeRecorder::goneCount() const { return g_goneNotices; }

std::vector<std::chrono::steady_clock::time_point> NoticeRecorder::times() const {
    std::scoped_lock lock(g_noticeLock);
    return g_notices;
}

// Polls every 2 ms and returns false only once the deadline has passed with fewer than n notices.
bool NoticeRecorder::waitFor(std::size_t n, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count() < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void WaitOtherThreadsAsleep() {
    const std::string self = std::to_string(::gettid());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        bool allAsleep = true;
        // Threads that end between listing and reading leave an empty line and are skipped below.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            if (task.path().filename() == self) continue;
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // "tid (name) S ...": the state follows the closing parenthesis.
            auto close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size()) continue;
            if (line[close + 2] != 'S') allAsleep = false;
        }
        if (allAsleep) {
            // Settle: a sleeping watcher may be in its 10 ms pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        // After 3 s it returns anyway, so callers cannot tell a timeout from success.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    // For example, 1 s 250000 µs of user time plus 0 s 500000 µs of system time gives 1750000 µs.
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}
