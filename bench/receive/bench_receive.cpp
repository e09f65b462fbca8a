// The receive path under load: the terminal window (real widgets, shown and
// painted under the offscreen platform) with a pseudo-terminal bound as its
// port, fed by a process of its own as fast as the pty takes bytes, so that
// the CPU counted is the terminal's alone.
//
//   bench_receive                 every part below, each in its own process
//   bench_receive idle            CPU while idle for 10 s with the port open
//   bench_receive cpu [MiB]       CPU s per MiB (steady: over the second half; the
//                                 first MiB apart) and MB/s for HEX and text views
//                                 of ASCII lines, random bytes, code page 936
//                                 Chinese lines and floods (CR, LF, 0x81, NUL);
//                                 64 MiB each
//   bench_receive case hex|text PATTERN [MiB]
//                                 one of the above
//   bench_receive grow hex|text [MiB] [pattern]
//                                 ms per received MiB (first, median, last, max)
//                                 while the display grows to MiB (256), and
//                                 resident memory per received byte at the end;
//                                 pattern random (default), ascii, chinese or line
//                                 (one line without breaks)
//
// Resident memory is measured in a fresh process, since memory freed by an
// earlier part is not always given back to the system. With BENCH_SERIES set
// to a file name, grow writes the ms and the CPU ms of every MiB there.
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"
#include "terminal/terminal_dlg.h"

namespace fs = std::filesystem;
namespace tk = platform::toolkit;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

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
    return 0;
}

// --- what is sent: a block of 4 MiB written again and again

std::string RandomBlock() {
    std::mt19937 random(7);
    std::string block(4 * kMiB, '\0');
    for (char& c : block) c = static_cast<char>(random());
    return block;
}

std::string AsciiLines() {
    std::string block;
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

std::string Pattern(const std::string& name) {
    if (name == "ascii") return AsciiLines();
    if (name == "chinese") return ChineseLines();
    if (name == "line") return OneLine();
    if (name == "cr") return std::string(4 * kMiB, '\r');
    if (name == "lf") return std::string(4 * kMiB, '\n');
    if (name == "lead81") return std::string(4 * kMiB, '\x81');
    if (name == "nul") return std::string(4 * kMiB, '\0');
    return RandomBlock();
}

// Writes count bytes of block (repeated) to fd; the feeding process's work.
int FeedFrom(int fd, const std::string& block, std::size_t count) {
    std::size_t sent = 0;
    while (sent < count) {
        const std::size_t at = sent % block.size();
        const std::size_t want = std::min(block.size() - at, count - sent);
        const ssize_t n = ::write(fd, block.data() + at, want);
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    return 0;
}

pid_t Start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    return child;
}

int Reap(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A process of its own (this program again) writes count bytes of the
// pattern to the master, so that neither its work nor memory shared with
// it is counted here.
pid_t Feed(int master, const char* pattern, std::size_t count) {
    return Start({"bench_receive", "feed", std::to_string(master), pattern, std::to_string(count)});
}

// --- the window under test

class Bench {
public:
    Bench(int argc, char** argv) : session_(argc, argv) {
        root_ = fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "sys/class/tty");
        fs::create_directories(root_ / "ports");
        ::setenv("TELVARINDO_SYSFS", (root_ / "sys").c_str(), 1);
        ::setenv("TELVARINDO_DEV", (root_ / "dev").c_str(), 1);
        ::setenv("TELVARINDO_PORTS", (root_ / "ports").c_str(), 1);
        int slave = -1;
        char name[128];
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) std::exit(1);
        ::close(slave);
        fs::create_symlink(name, root_ / "ports/com1");
        tk::modal_seam::EnableTestMode(true);
        InstallMainWindowPost();
        theApp.SetMainWnd(&dlg_);
        dlg_.Create(nullptr);
        tk::testing::ProcessEventsUntil([] { return false; }, 200);
        if (!g_comPort.IsOpen()) {
            std::puts("the port did not open");
            std::exit(1);
        }
        tk::testing::ChooseComboItem(dlg_, IDC_BAUD, 17);
    }
    ~Bench() {
        theApp.SetMainWnd(nullptr);
        dlg_.DestroyWindow();
        g_comPort.Close();
        ::close(master_);
        fs::remove_all(root_);
    }

    CTerminalDlg& dlg() { return dlg_; }
    int master() const { return master_; }

    void Show(bool hexView) {
        if ((dlg_.m_bHexShow == 1) != hexView) tk::testing::Click(dlg_, IDC_HEX_SHOW);
        tk::testing::Click(dlg_, IDC_CLEAR_RECEIVE);
        tk::testing::ProcessEvents();
    }

private:
    tk::ToolkitSession session_;
    fs::path root_;
    int master_ = -1;
    CTerminalDlg dlg_;
};

// Runs the window's own event loop (which sleeps while nothing happens, so
// that only the terminal's work is counted) until total bytes have come.
bool WaitRx(std::size_t total, const std::function<void()>& each = {}) {
    const auto deadline = Clock::now() + std::chrono::hours(1);
    while (g_comPort.m_nRxTotal < total) {
        if (Clock::now() > deadline) return false;
        tk::testing::RunEventLoopFor(5);
        if (each) each();
    }
    return true;
}

// --- the parts

void IdleCpu(Bench&) {
    double cpu = CpuSeconds();
    tk::testing::RunEventLoopFor(10000);
    std::printf("idle 10 s with the port open: %.3f s CPU\n", CpuSeconds() - cpu);
}

// The steady cost is taken over the second half of the run: by then the
// one-time costs (every glyph of the pattern measured and drawn once) are
// behind; the first MiB, where most of them fall, is shown apart.
void CpuPerMiB(Bench& bench, bool hexView, const char* pattern, std::size_t mib) {
    bench.Show(hexView);
    const std::size_t total = mib * kMiB;
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    double firstMiB = -1, firstHalf = -1;
    const pid_t feeder = Feed(bench.master(), pattern, total);
    const bool ok = WaitRx(total, [&] {
        const std::size_t rx = g_comPort.m_nRxTotal;
        if (firstMiB < 0 && rx >= kMiB) firstMiB = CpuSeconds() - cpu;
        if (firstHalf < 0 && rx >= total / 2) firstHalf = CpuSeconds() - cpu;
    });
    tk::testing::RunEventLoopFor(50);  // the last paint
    const double used = CpuSeconds() - cpu;
    const double s = Seconds(Clock::now() - start);
    Reap(feeder);
    std::printf(
        "%s view of %-8s %.4f CPU s per MiB steady (first MiB %.3f s, all %.4f per MiB), "
        "%5.2f MB/s, %zu MiB%s\n",
        hexView ? "HEX " : "text", pattern, (used - firstHalf) / (static_cast<double>(mib) / 2.0),
        firstMiB, used / static_cast<double>(mib), static_cast<double>(total) / 1e6 / s, mib,
        ok ? "" : "  INCOMPLETE");
    std::fflush(stdout);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time of each MiB counts from the first byte's arrival (the feeding
// process starts first). A single MiB can take a scheduling pause of the
// machine; the medians of the first and the last 16 MiB show the trend.
void Growth(Bench& bench, bool hexView, std::size_t mib, const char* pattern) {
    bench.Show(hexView);
    const std::size_t total = mib * kMiB;
    const long rssBefore = ResidentKiB();
    const double cpu = CpuSeconds();
    const pid_t feeder = Feed(bench.master(), pattern, total);
    WaitRx(1);
    std::vector<double> perMiB, cpuPerMiB;
    auto last = Clock::now();
    double lastCpu = CpuSeconds();
    for (std::size_t m = 1; m <= mib; ++m) {
        WaitRx(m * kMiB);
        const auto now = Clock::now();
        const double nowCpu = CpuSeconds();
        perMiB.push_back(Seconds(now - last) * 1000);
        cpuPerMiB.push_back((nowCpu - lastCpu) * 1000);
        last = now;
        lastCpu = nowCpu;
    }
    Reap(feeder);
    tk::testing::RunEventLoopFor(50);
    if (const char* series = std::getenv("BENCH_SERIES")) {
        std::ofstream out(series);
        for (std::size_t m = 0; m < mib; ++m) out << perMiB[m] << " " << cpuPerMiB[m] << "\n";
    }
    const double used = CpuSeconds() - cpu;
    const long rssAfter = ResidentKiB();
    const std::size_t window = std::min<std::size_t>(16, mib);
    const double firstWindow = Median(std::vector<double>(perMiB.begin(), perMiB.begin() + window));
    const double lastWindow = Median(std::vector<double>(perMiB.end() - window, perMiB.end()));
    const auto slowest = std::max_element(perMiB.begin(), perMiB.end());
    std::printf(
        "%s view of %s growing to %zu MiB received, ms per MiB: first %.1f  median %.1f  "
        "last %.1f  max %.1f (MiB %zd); median of the first %zu MiB %.1f, of the last %.1f "
        "(last/first %.2f); %.4f CPU s per MiB\n",
        hexView ? "HEX" : "text", pattern, mib, perMiB.front(), Median(perMiB), perMiB.back(),
        *slowest, slowest - perMiB.begin() + 1, window, firstWindow, lastWindow,
        lastWindow / firstWindow, used / static_cast<double>(mib));
    const auto windowMedian = [&](const std::vector<double>& series, bool first) {
        return first ? Median(std::vector<double>(series.begin(), series.begin() + window))
                     : Median(std::vector<double>(series.end() - window, series.end()));
    };
    std::printf(
        "  CPU ms per MiB: median of the first %zu MiB %.1f, of the last %.1f (last/first %.2f)\n",
        window, windowMedian(cpuPerMiB, true), windowMedian(cpuPerMiB, false),
        windowMedian(cpuPerMiB, false) / windowMedian(cpuPerMiB, true));
    std::printf(
        "resident memory after %zu MiB in the %s view: %.3f bytes per received byte "
        "(%ld MiB more)\n",
        mib, hexView ? "HEX" : "text",
        static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(total),
        (rssAfter - rssBefore) / 1024);
    std::fflush(stdout);
}

int RunPart(int argc, char** argv) {
    const std::string part = argv[1];
    Bench bench(argc, argv);
    if (part == "idle") {
        IdleCpu(bench);
    } else if (part == "cpu") {
        const std::size_t mib =
            std::max<std::size_t>(2, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64);
        for (const char* pattern : {"ascii", "random"}) CpuPerMiB(bench, true, pattern, mib);
        for (const char* pattern : {"ascii", "random", "chinese", "cr", "lf", "lead81", "nul"})
            CpuPerMiB(bench, false, pattern, mib);
    } else if (part == "case" && argc > 3) {
        const std::size_t mib =
            std::max<std::size_t>(2, argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 64);
        CpuPerMiB(bench, std::string(argv[2]) == "hex", argv[3], mib);
    } else if (part == "grow") {
        const bool hex = argc > 2 && std::string(argv[2]) == "hex";
        const std::size_t mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 256;
        Growth(bench, hex, mib, argc > 4 ? argv[4] : "random");
    } else {
        std::printf("unknown part %s\n", part.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 5 && std::string(argv[1]) == "feed")
        return FeedFrom(std::atoi(argv[2]), Pattern(argv[3]), std::strtoull(argv[4], nullptr, 10));
    if (argc > 1) return RunPart(argc, argv);
    int failed = 0;
    failed |= Reap(Start({"bench_receive", "idle"}));
    failed |= Reap(Start({"bench_receive", "cpu"}));
    failed |= Reap(Start({"bench_receive", "grow", "hex", "256"}));
    failed |= Reap(Start({"bench_receive", "grow", "text", "256"}));
    return failed;
}
