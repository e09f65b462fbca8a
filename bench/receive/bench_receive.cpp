// The receive path under load: the terminal window (real widgets, offscreen)
// with a pseudo-terminal bound as its port, fed by a writer thread as fast
// as the pty takes bytes.
//
//   bench_receive [hex-display-MiB]   (default 256)
//
// Prints: ingest rate in the text and the HEX view; the time of each
// successive 1 MiB of HEX text while the display grows; the CPU used while
// idle for 10 s with the port open; resident memory per received byte.
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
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

namespace {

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

// Writes count random bytes to the master from its own thread.
std::thread Feed(int master, std::size_t count) {
    return std::thread([master, count] {
        std::mt19937 random(7);
        std::vector<char> block(65536);
        std::size_t sent = 0;
        while (sent < count) {
            for (char& c : block) c = static_cast<char>(random());
            std::size_t want = std::min(block.size(), count - sent);
            std::size_t done = 0;
            while (done < want) {
                ssize_t n = ::write(master, block.data() + done, want - done);
                if (n > 0) done += static_cast<std::size_t>(n);
            }
            sent += want;
        }
    });
}

bool WaitRx(std::uint32_t total, int timeoutMs) {
    return tk::testing::ProcessEventsUntil([&] { return g_comPort.m_nRxTotal >= total; },
                                           timeoutMs);
}

void IngestRate(CTerminalDlg& dlg, int master, bool hexView, std::size_t bytes) {
    if ((dlg.m_bHexShow == 1) != hexView) tk::testing::Click(dlg, IDC_HEX_SHOW);
    tk::testing::Click(dlg, IDC_CLEAR_RECEIVE);
    auto start = Clock::now();
    std::thread feeder = Feed(master, bytes);
    bool ok = WaitRx(static_cast<std::uint32_t>(bytes), 600000);
    double s = Seconds(Clock::now() - start);
    feeder.join();
    std::printf("ingest, %s view: %6.2f MB/s (%zu bytes in %.2f s)%s\n", hexView ? "HEX " : "text",
                static_cast<double>(bytes) / 1e6 / s, bytes, s, ok ? "" : "  INCOMPLETE");
}

void GrowthCurve(CTerminalDlg& dlg, int master, int hexMiB) {
    if (dlg.m_bHexShow != 1) tk::testing::Click(dlg, IDC_HEX_SHOW);
    tk::testing::Click(dlg, IDC_CLEAR_RECEIVE);
    const std::size_t mib = 1 << 20;
    const std::size_t inputBytes = static_cast<std::size_t>(hexMiB) * mib / 3 + 1;
    long rssBefore = ResidentKiB();
    std::thread feeder = Feed(master, inputBytes);
    std::vector<double> perMiB;
    auto last = Clock::now();
    for (int m = 1; m <= hexMiB; ++m) {
        tk::testing::ProcessEventsUntil(
            [&] { return static_cast<std::size_t>(dlg.m_editReceive.GetWindowTextLength()) >= m * mib; },
            600000);
        auto now = Clock::now();
        perMiB.push_back(Seconds(now - last) * 1000);
        last = now;
    }
    feeder.join();
    WaitRx(static_cast<std::uint32_t>(inputBytes), 60000);
    long rssAfter = ResidentKiB();
    auto sorted = perMiB;
    std::sort(sorted.begin(), sorted.end());
    std::printf("display growth to %d MiB of HEX text, ms per MiB: first %.1f  median %.1f  "
                "last %.1f  max %.1f  (last/first %.2f)\n",
                hexMiB, perMiB.front(), sorted[sorted.size() / 2], perMiB.back(), sorted.back(),
                perMiB.back() / perMiB.front());
    std::printf("resident memory: %.2f bytes per received byte (%ld MiB for %zu bytes)\n",
                static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(inputBytes),
                (rssAfter - rssBefore) / 1024, inputBytes);
}

void IdleCpu() {
    double cpu = CpuSeconds();
    tk::testing::RunEventLoopFor(10000);
    std::printf("idle 10 s with the port open: %.3f s CPU\n", CpuSeconds() - cpu);
}

}  // namespace

int main(int argc, char** argv) {
    int hexMiB = argc > 1 ? std::atoi(argv[1]) : 256;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path root = fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "ports");
    ::setenv("TELVARINDO_SYSFS", (root / "sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", (root / "dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", (root / "ports").c_str(), 1);
    int master = -1, slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    ::close(slave);
    fs::create_symlink(name, root / "ports/com1");

    tk::ToolkitSession session(argc, argv);
    tk::modal_seam::EnableTestMode(true);
    InstallMainWindowPost();
    CTerminalDlg dlg;
    theApp.SetMainWnd(&dlg);
    dlg.Create(nullptr);
    tk::testing::ProcessEventsUntil([] { return false; }, 200);
    if (!g_comPort.IsOpen()) return std::puts("the port did not open"), 1;
    tk::testing::ChooseComboItem(dlg, IDC_BAUD, 17);

    IdleCpu();
    IngestRate(dlg, master, false, 32u << 20);
    IngestRate(dlg, master, true, 32u << 20);
    GrowthCurve(dlg, master, hexMiB);

    theApp.SetMainWnd(nullptr);
    dlg.DestroyWindow();
    g_comPort.Close();
    ::close(master);
    fs::remove_all(root);
    return 0;
}
