// How fast the terminal takes bytes from a device that sends all it can,
// against `cat` reading a pseudo-terminal fed the same way in the same run.
//
//   bench_ingest                  every part below, each in its own process
//   bench_ingest rates [MiB]      MB/s and CPU s per MiB of the HEX and text
//                                 views, random bytes and ASCII lines, for a
//                                 flooding and a throttled writer (16 MiB each),
//                                 with `cat`'s MB/s before and after and the
//                                 ratio to its mean
//   bench_ingest case flood|throttled hex|text PATTERN [MiB]
//                                 one terminal figure of the above
//   bench_ingest click            while a device floods: how long a click on
//                                 the clear button waits for the window
//   bench_ingest paced            a device at 921600 baud (92 160 bytes/s): the
//                                 bytes not yet taken when it stops
//   bench_ingest logging [MiB]    a flood in the HEX view without a log, with a
//                                 log of the bytes and of the display's text
//                                 (64 MiB each): MB/s, CPU s per MiB, bytes logged
//   bench_ingest idle             CPU while idle for 10 s with the port open
//
// The writers are those of rx_harness.h: flood writes again the moment the
// port has room, throttled comes back 1 ms after finding it full.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/receive/rx_harness.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/window_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/rx_log.h"

namespace tk = platform::toolkit;
using namespace rx_bench;

extern char** environ;

namespace {

// `cat` reads a raw pty into /dev/null while a feeding process writes count
// bytes to its master; MB/s from the feeder's start to its end (what is
// still in the pty then, at most 15 KB, is left out).
double CatMBps(const std::string& writer, std::size_t count) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, slave, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&files, master);
    char arg0[] = "cat";
    char* argv[] = {arg0, nullptr};
    pid_t cat = 0;
    const bool started = ::posix_spawnp(&cat, "cat", &files, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    ::close(slave);
    if (!started) return 0;
    const auto start = Clock::now();
    Reap(Feed(master, "random", count, writer));
    const double s = Seconds(Clock::now() - start);
    ::kill(cat, SIGKILL);
    Reap(cat);
    ::close(master);
    return static_cast<double>(count) / 1e6 / s;
}

// CPU per MiB over the whole run and over its second half, when the glyphs
// the pattern shows have been drawn once (random bytes in the text view
// are thousands of Chinese characters, each measured and drawn a first
// time).
struct Intake {
    double mbps = 0, cpuPerMiB = 0, steadyCpuPerMiB = 0;
    bool complete = false;
};

Intake TerminalIntake(Bench& bench, bool hexView, const char* pattern, const std::string& writer,
                      std::size_t count) {
    bench.Show(hexView);
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    const pid_t feeder = Feed(bench.master(), pattern, count, writer);
    Intake intake;
    double cpuAtHalf = -1;
    intake.complete = WaitRx(
        count, [&] { if (cpuAtHalf < 0 && g_comPort.m_nRxTotal >= count / 2) cpuAtHalf = CpuSeconds(); },
        5);
    intake.mbps = static_cast<double>(count) / 1e6 / Seconds(Clock::now() - start);
    Reap(feeder);
    tk::testing::RunEventLoopFor(50);  // the last paint
    const double mib = static_cast<double>(count) / kMiB;
    intake.cpuPerMiB = (CpuSeconds() - cpu) / mib;
    intake.steadyCpuPerMiB = (CpuSeconds() - cpuAtHalf) / (mib / 2);
    return intake;
}

void Rates(Bench& bench, std::size_t mib) {
    const std::size_t count = mib * kMiB;
    for (const char* writer : {"flood", "throttled"}) {
        const double catBefore = CatMBps(writer, count);
        std::vector<std::pair<std::string, Intake>> rows;
        for (bool hex : {true, false})
            for (const char* pattern : {"random", "ascii"})
                rows.emplace_back(std::string(hex ? "HEX " : "text") + " view, " + pattern,
                                  TerminalIntake(bench, hex, pattern, writer, count));
        const double catAfter = CatMBps(writer, count);
        const double cat = (catBefore + catAfter) / 2;
        std::printf("%s writer, %zu MiB: cat %.1f MB/s (before %.1f, after %.1f)\n", writer, mib,
                    cat, catBefore, catAfter);
        for (const auto& [name, in] : rows)
            std::printf("  %-18s %6.2f MB/s  %.2f of cat  %.4f CPU s per MiB (second half %.4f)%s\n",
                        name.c_str(), in.mbps, in.mbps / cat, in.cpuPerMiB, in.steadyCpuPerMiB,
                        in.complete ? "" : "  INCOMPLETE");
        std::fflush(stdout);
    }
}

// A click on 清空 every 100 ms from another thread, served by the window
// thread as any input is; the wait is from the request to its start.
void ClickLatency(Bench& bench, bool hexView) {
    bench.Show(hexView);
    const pid_t feeder = Feed(bench.master(), "random", std::size_t{1} << 40, "flood");
    std::vector<double> waits;
    std::atomic<bool> done{false};
    std::thread clicker([&] {
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto asked = Clock::now();
            tk::RunOnWindowThread([&] {
                waits.push_back(Seconds(Clock::now() - asked) * 1000);
                tk::testing::Click(bench.dlg(), IDC_CLEAR_RECEIVE);
            });
        }
        done = true;
    });
    std::size_t taken = 0;
    const auto start = Clock::now();
    while (!done) {
        const std::uint32_t before = g_comPort.m_nRxTotal;
        tk::testing::RunEventLoopFor(5);
        const std::uint32_t after = g_comPort.m_nRxTotal;
        taken += after >= before ? after - before : after;  // a clear zeroed it
    }
    const double s = Seconds(Clock::now() - start);
    clicker.join();
    ::kill(feeder, SIGKILL);
    Reap(feeder);
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s view, flooding device (about %.1f MB/s taken): a click waits %.1f ms median, "
                "%.1f ms at most (%zu clicks)\n",
                hexView ? "HEX " : "text", static_cast<double>(taken) / 1e6 / s, Median(waits),
                sorted.back(), waits.size());
    std::fflush(stdout);
}

// Runs of about a second each, of lengths that end at different points of
// the watcher's rhythm; the window's loop turns every millisecond, so the
// backlog is read at most 1 ms (92 bytes) after the writer's end.
void PacedBacklog(Bench& bench, bool hexView) {
    constexpr std::size_t kRate = 92160;
    std::vector<double> backlogs;
    for (int run = 0; run < 6; ++run) {
        bench.Show(hexView);
        const std::size_t count = kRate + static_cast<std::size_t>(run) * 7919;
        const pid_t feeder = Feed(bench.master(), "ascii", count, "paced:" + std::to_string(kRate));
        while (!Ended(feeder)) tk::testing::RunEventLoopFor(1);
        backlogs.push_back(static_cast<double>(count - g_comPort.m_nRxTotal));
        WaitRx(count);
    }
    std::sort(backlogs.begin(), backlogs.end());
    std::printf("%s view, device at 921600 baud: bytes not yet taken when it stops: median %.0f, "
                "at most %.0f (%zu runs)\n",
                hexView ? "HEX " : "text", Median(backlogs), backlogs.back(), backlogs.size());
    std::fflush(stdout);
}

// The intake of a flood in the HEX view without a log, then with a log of
// the bytes and with a log of the display's text, into a file in the
// working directory's folder; the CPU includes the writer thread's.
void Logging(Bench& bench, std::size_t mib) {
    const std::size_t count = mib * kMiB;
    const std::string path = "bench_ingest_logging.log";
    struct Row {
        const char* name;
        bool log, text;
    } rows[] = {{"no log", false, false},
                {"log of the bytes", true, false},
                {"log of the display's text", true, true}};
    for (const Row& row : rows) {
        if (row.log) {
            auto log = RxLog::Start({path}, {});
            if (!log.ok()) {
                std::printf("cannot make %s: %s\n", path.c_str(), log.status().message().c_str());
                return;
            }
            bench.dlg().m_rxLog = std::move(log.value());
            bench.dlg().m_bLogDisplay = row.text;
        }
        const double cpu = CpuSeconds();
        const Intake in = TerminalIntake(bench, true, "random", "flood", count);
        std::uint64_t logged = 0;
        if (bench.dlg().m_rxLog) {
            const platform::Status stopped = bench.dlg().m_rxLog->Stop();
            logged = bench.dlg().m_rxLog->Written();
            bench.dlg().m_rxLog.reset();
            if (!stopped.ok()) std::printf("log failed: %s\n", stopped.message().c_str());
        }
        const double cpuPerMiB = (CpuSeconds() - cpu) / (static_cast<double>(count) / kMiB);
        std::printf(
            "flood writer, HEX view, %zu MiB, %-26s %6.2f MB/s  %.4f CPU s per MiB "
            "(the stop included), %.1f MB logged%s\n",
            mib, row.name, in.mbps, cpuPerMiB, static_cast<double>(logged) / 1e6,
            in.complete ? "" : "  INCOMPLETE");
        std::fflush(stdout);
    }
    std::remove(path.c_str());
}

void IdleCpu() {
    const double cpu = CpuSeconds();
    tk::testing::RunEventLoopFor(10000);
    std::printf("idle 10 s with the port open: %.3f s CPU\n", CpuSeconds() - cpu);
}

int RunPart(int argc, char** argv) {
    const std::string part = argv[1];
    Bench bench(argc, argv);
    if (part == "rates") {
        Rates(bench, std::max<std::size_t>(1, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16));
    } else if (part == "case" && argc > 4) {
        const std::size_t mib = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 16;
        const Intake in = TerminalIntake(bench, std::string(argv[3]) == "hex", argv[4], argv[2],
                                         mib * kMiB);
        std::printf("%s writer, %s view, %s: %.2f MB/s, %.4f CPU s per MiB (second half %.4f)\n",
                    argv[2], argv[3], argv[4], in.mbps, in.cpuPerMiB, in.steadyCpuPerMiB);
    } else if (part == "click") {
        ClickLatency(bench, true);
        ClickLatency(bench, false);
    } else if (part == "paced") {
        PacedBacklog(bench, true);
        PacedBacklog(bench, false);
    } else if (part == "logging") {
        Logging(bench,
                std::max<std::size_t>(1, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64));
    } else if (part == "idle") {
        IdleCpu();
    } else {
        std::printf("unknown part %s\n", part.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return BenchMain(argc, argv, RunPart, {{"rates"}, {"click"}, {"paced"}, {"logging"}, {"idle"}});
}
