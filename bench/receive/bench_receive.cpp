// The receive path under load: the terminal window with a pseudo-terminal
// bound as its port, fed by a process of its own as fast as the pty takes
// bytes (rx_harness.h), so that the CPU counted is the terminal's alone.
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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/receive/rx_harness.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"

namespace tk = platform::toolkit;
using namespace rx_bench;

namespace {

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
    return BenchMain(argc, argv, RunPart,
                     {{"idle"}, {"cpu"}, {"grow", "hex", "256"}, {"grow", "text", "256"}});
}
