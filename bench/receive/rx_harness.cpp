/*
 * Holds the shared benchmark machinery: CPU, time and memory measures, the 4 MiB pattern blocks,
 * and child processes started from this same executable. Bench builds a temporary tree for each
 * process id, sets environment variables pointing at it, links a fresh pty slave as ports/com1,
 * then creates the dialog and checks that g_comPort opened. BenchMain chooses among three roles: a
 * feeder, a single part, or a parent that runs each part in its own process. WaitRx drives the
 * window's event loop until g_comPort.m_nRxTotal reaches a byte count, so a feeder and a part
 * cooperate only through the pty master.
 */
#include "bench/receive/rx_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"

namespace fs = std::filesystem;
namespace tk = platform::toolkit;

// Passed to posix_spawn, so children inherit the variables set here and by Bench, QT_QPA_PLATFORM
// among them.
extern char** environ;

namespace rx_bench {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    // 0 when no VmRSS line is found.
    return 0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Upper median for even counts: of four values, index 2 is the third smallest. The vector
    // arrives by value, so the caller's order is kept.
    return values[values.size() / 2];
}

// --- what is sent: a block of 4 MiB written again and again

namespace {

std::string RandomBlock() {
    // Fixed seed, so every run sends the same bytes.
    std::mt19937 random(7);
    std::string block(4 * kMiB, '\0');
    for (char& c : block) c = static_cast<char>(random());
    return block;
}

std::string AsciiLines() {
    std::string block;
    // Whole lines are appended until at least 4 MiB, then the block is cut, which can split the
    // last line.
    for (int i = 0; block.size() < 4 * kMiB; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%08d T=+23.%d C, U=%d.%03d V, status OK, seq %d\r\n", i,
                      i % 10, 3 + i % 2, i % 1000, i * 7);
        block += line;
    }
    block.resize(4 * kMiB);
    return block;
}

// Lines of 40 random GB2312 characters (lead B0-F7, trail A1-FE).
std::string ChineseLines() {
    std::mt19937 random(11);
    std::string block;
    while (block.size() < 4 * kMiB) {
        for (int i = 0; i < 40; ++i) {
            // The modulo ranges give leads B0..F7 and trails A1..FE. Each line is 40 pairs plus
            // CRLF, 82 bytes.
            block += static_cast<char>(0xB0 + random() % 0x48);
            block += static_cast<char>(0xA1 + random() % 0x5E);
        }
        block += "\r\n";
    }
    block.resize(4 * kMiB);  // even: no character is cut
    return block;
}

std::string OneLine() {
    std::string block;
    for (int i = 0; block.size() < 4 * kMiB; ++i) block += "abcdefgh";
    block.resize(4 * kMiB);
    return block;
}

// Writes want bytes; false when the port is full (nothing written) and the
// writer should come back later.
bool WriteSome(int fd, const char* data, std::size_t want, std::size_t& sent) {
    // With O_NONBLOCK set, a full pty makes write return -1, so only positive counts are added.
    const ssize_t n = ::write(fd, data, want);
    if (n > 0) sent += static_cast<std::size_t>(n);
    return n > 0;
}

int FeedFrom(int fd, const std::string& block, std::size_t count, const std::string& writer) {
    const bool throttled = writer == "throttled";
    const bool paced = writer.rfind("paced:", 0) == 0;
    const double rate = paced ? std::atof(writer.c_str() + 6) : 0;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < count) {
        // The block repeats: with sent at 5 MiB, at is 1 MiB and at most 3 MiB are wanted before
        // wrapping.
        const std::size_t at = sent % block.size();
        std::size_t want = std::min(block.size() - at, count - sent);
        if (paced) {
            // Bytes owed by the clock: at 92160 B/s after 0.5 s, due is 46080; with 40000 sent,
            // want is capped at 6080.
            const auto due = static_cast<std::size_t>(rate * Seconds(Clock::now() - start));
            want = std::min(want, due > sent ? due - sent : 0);
            if (want == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        if (WriteSome(fd, block.data() + at, want, sent)) continue;
        if (throttled || paced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            // A flood writer blocks up to 1 s until the master has room.
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 1000);
        }
    }
    return 0;
}

}  // namespace

std::string Pattern(const std::string& name) {
    if (name == "ascii") return AsciiLines();
    if (name == "chinese") return ChineseLines();
    if (name == "line") return OneLine();
    if (name == "cr") return std::string(4 * kMiB, '\r');
    if (name == "lf") return std::string(4 * kMiB, '\n');
    if (name == "lead81") return std::string(4 * kMiB, '\x81');
    if (name == "nul") return std::string(4 * kMiB, '\0');
    // Any other name, unknown ones included, gives the random block.
    return RandomBlock();
}

int RunFeeder(int argc, char** argv) {
    // Needs program, "feed", fd, pattern, count and writer.
    if (argc < 6) return 2;
    return FeedFrom(std::atoi(argv[2]), Pattern(argv[3]), std::strtoull(argv[4], nullptr, 10),
                    argv[5]);
}

pid_t Start(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The by-value args own the strings, which outlive the spawn call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The running executable itself; the benchmark exits with 1 if it cannot spawn.
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    return child;
}

int Reap(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as exit code 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

bool Ended(pid_t child, int* code) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running.
    if (::waitpid(child, &status, WNOHANG) != child) return false;
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return true;
}

// A process of its own writes to the master, so that neither its work nor
// memory shared with it is counted here.
pid_t Feed(int master, const std::string& pattern, std::size_t count, const std::string& writer) {
    // The master is passed as its descriptor number; "feed" in argv[1] is what BenchMain checks
    // for.
    return Start({"feeder", "feed", std::to_string(master), pattern, std::to_string(count), writer});
}

// --- the window under test

Bench::Bench(int argc, char** argv) : session_(argc, argv) {
    const fs::path root =
        fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
    root_ = root.string();
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "ports");
    ::setenv("TELVARINDO_SYSFS", (root / "sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", (root / "dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", (root / "ports").c_str(), 1);
    int slave = -1;
    char name[128];
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) std::exit(1);
    ::close(slave);
    fs::create_symlink(name, root / "ports/com1");
    tk::modal_seam::EnableTestMode(true);
    InstallMainWindowPost();
    theApp.SetMainWnd(&dlg_);
    dlg_.Create(nullptr);
    // The predicate is never true, so events are processed for the full 200 ms.
    tk::testing::ProcessEventsUntil([] { return false; }, 200);
    if (!g_comPort.IsOpen()) {
        std::puts("the port did not open");
        std::exit(1);
    }
    tk::testing::ChooseComboItem(dlg_, IDC_BAUD, 17);
}

Bench::~Bench() {
    theApp.SetMainWnd(nullptr);
    dlg_.DestroyWindow();
    g_comPort.Close();
    ::close(master_);
    fs::remove_all(root_);
}

void Bench::Show(bool hexView) {
    // Click toggles the view, so it is clicked only when the view differs from the one asked for.
    if ((dlg_.m_bHexShow == 1) != hexView) tk::testing::Click(dlg_, IDC_HEX_SHOW);
    tk::testing::Click(dlg_, IDC_CLEAR_RECEIVE);
    tk::testing::ProcessEvents();
}

int BenchMain(int argc, char** argv, int (*runPart)(int, char**),
              const std::vector<std::vector<std::string>>& parts) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Checked first, so a feeder never builds a Bench.
    if (argc > 1 && std::string(argv[1]) == "feed") return RunFeeder(argc, argv);
    if (argc > 1) return runPart(argc, argv);
    int failed = 0;
    // Copied, so inserting argv[0] leaves parts unchanged; OR-ing exit codes leaves failed nonzero
    // if any part failed.
    for (std::vector<std::string> part : parts) {
        part.insert(part.begin(), argv[0]);
        failed |= Reap(Start(part));
    }
    return failed;
}

bool WaitRx(std::size_t total, const std::function<void()>& each, int sliceMs) {
    const auto deadline = Clock::now() + std::chrono::hours(1);
    // Checked before each slice, so a total already reached returns true without running the loop.
    while (g_comPort.m_nRxTotal < total) {
        if (Clock::now() > deadline) return false;
        tk::testing::RunEventLoopFor(sliceMs);
        if (each) each();
    }
    return true;
}

}  // namespace rx_bench
