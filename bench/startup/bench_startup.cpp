// Start-up time of the terminal window: from the toolkit's start to a shown
// window, with no port present and with a port (a pseudo-terminal) bound,
// on private device roots. Prints the median and the worst of the runs.
//
//   bench_startup [runs]      (QT_QPA_PLATFORM=offscreen is set if unset)
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "terminal/terminal_dlg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ShowWindowMs() {
    auto start = Clock::now();
    CTerminalDlg dlg;
    dlg.Create(nullptr);
    platform::toolkit::testing::ProcessEventsUntil([&] { return dlg.IsWindowVisible(); }, 5000);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    dlg.DestroyWindow();
    platform::toolkit::testing::ProcessEvents();
    g_comPort.Close();
    return ms;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %7.2f ms   max %7.2f ms   (%zu runs)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path root = fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "dev");
    fs::create_directories(root / "ports");
    ::setenv("TELVARINDO_SYSFS", (root / "sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", (root / "dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", (root / "ports").c_str(), 1);

    auto sessionStart = Clock::now();
    platform::toolkit::ToolkitSession session(argc, argv);
    double sessionMs = std::chrono::duration<double, std::milli>(Clock::now() - sessionStart).count();
    platform::toolkit::modal_seam::EnableTestMode(true);  // the failed open's box answers itself
    std::printf("toolkit start (once per process)     %7.2f ms\n", sessionMs);

    std::vector<double> noPort, withPort;
    for (int i = 0; i < runs; ++i) noPort.push_back(ShowWindowMs());
    int master = -1, slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
        ::close(slave);
        fs::create_symlink(name, root / "ports/com3");
        for (int i = 0; i < runs; ++i) withPort.push_back(ShowWindowMs());
        ::close(master);
    }
    Report("window shown, no port", noPort);
    if (!withPort.empty()) Report("window shown, COM3 opened", withPort);
    fs::remove_all(root);
    return 0;
}
