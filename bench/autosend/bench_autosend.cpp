// Auto-send pacing as the device sees it: the terminal window (real
// widgets, offscreen) with a pseudo-terminal bound as its port; a reader
// thread timestamps every byte that arrives at the master side.
//
//   bench_autosend
//
// Prints, for intervals of 1, 10 and 100 ms with a 1-byte send: the spacing
// between arrivals minus the interval (median, 99th percentile, max), in ms.
// Then the process's CPU over 10 s of a 1000 ms auto-send, against 10 s with
// the port open and nothing sent.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/button.h"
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

// User plus system time of the whole process, every thread included (so the reader's polling
// counts too); the microsecond parts are summed before dividing, so a sum over 1e6 still comes out
// right.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The arrival time of every byte read from the master side.
class Arrivals {
public:
    // The reader thread starts at once; reader_ is declared last, so master_, stop_, mutex_ and
    // times_ already exist when Read() first runs.
    explicit Arrivals(int master) : master_(master), reader_([this] { Read(); }) {}
    // The reader notices stop_ within one 50 ms poll timeout, so the join waits at most about that
    // long.
    ~Arrivals() {
        stop_ = true;
        reader_.join();
    }
    // Hands over every arrival since the last call and empties the list; callers use it first to
    // drop stale bytes before a measurement.
    std::vector<Clock::time_point> Take() {
        std::scoped_lock lock(mutex_);
        return std::exchange(times_, {});
    }

private:
    void Read() {
        char buffer[256];
        while (!stop_) {
            pollfd fd{master_, POLLIN, 0};
            // The 50 ms timeout lets the loop recheck stop_; a timeout or error reads nothing.
            if (::poll(&fd, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // Every byte of one read gets the same time, so bytes that arrive together show a
            // spacing of zero; a negative n adds nothing.
            const auto now = Clock::now();
            std::scoped_lock lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) times_.push_back(now);
        }
    }

    int master_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
    std::thread reader_;
};

// Spacing keeps the event loop running while this box is ticked and ends when it is cleared.
bool BoxTicked(CTerminalDlg& dlg) {
    return dynamic_cast<tk::Button*>(dlg.GetDlgItem(IDC_AUTO_SEND))->GetCheck() == 1;
}

// The interval and count are set before the click that ticks the box; Cpu passes a count of 0 and
// ends that run with a second click.
void StartAutoSend(CTerminalDlg& dlg, int intervalMs, int count) {
    dlg.SetDlgItemInt(IDC_AUTO_INTERVAL, intervalMs);
    dlg.SetDlgItemInt(IDC_AUTO_COUNT, count);
    tk::testing::Click(dlg, IDC_AUTO_SEND);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Spacing(CTerminalDlg& dlg, Arrivals& arrivals, int intervalMs, int sends) {
    arrivals.Take();
    StartAutoSend(dlg, intervalMs, sends);
    // The window thread runs its own event loop, as in the application.
    while (BoxTicked(dlg)) tk::testing::RunEventLoopFor(50);
    // Lets the last bytes reach the reader before the list is taken.
    tk::testing::RunEventLoopFor(100);
    std::vector<Clock::time_point> at = arrivals.Take();
    std::vector<double> late;
    // Each gap minus the interval: at 10 ms, arrivals 10.4 ms apart give 0.4.
    for (std::size_t i = 1; i < at.size(); ++i) late.push_back(Ms(at[i] - at[i - 1]) - intervalMs);
    std::sort(late.begin(), late.end());
    if (late.empty()) {
        std::printf("interval %4d ms: no spacing measured (%zu bytes)\n", intervalMs, at.size());
        return;
    }
    // Index floor(q·(n−1)): with 999 gaps, p99 is index floor(0.99·998) = 988.
    const auto pick = [&](double q) { return late[static_cast<std::size_t>(q * static_cast<double>(late.size() - 1))]; };
    std::printf("interval %4d ms, %4zu sends: spacing - interval  median %.3f ms  p99 %.3f ms  "
                "max %.3f ms\n",
                intervalMs, at.size(), pick(0.5), pick(0.99), late.back());
}

// The idle baseline runs first, with the port open and no send started.
void Cpu(CTerminalDlg& dlg, Arrivals& arrivals) {
    arrivals.Take();
    double cpu = CpuSeconds();
    tk::testing::RunEventLoopFor(10000);
    std::printf("idle 10 s, port open: %.4f s CPU\n", CpuSeconds() - cpu);

    StartAutoSend(dlg, 1000, 0);
    cpu = CpuSeconds();
    tk::testing::RunEventLoopFor(10000);
    const double used = CpuSeconds() - cpu;
    tk::testing::Click(dlg, IDC_AUTO_SEND);
    tk::testing::RunEventLoopFor(100);
    // used/10 s as a percentage: 0.05 s gives 0.5 %; one byte per send, so the arrival count is
    // the send count.
    std::printf("auto-send every 1000 ms for 10 s: %.4f s CPU (%.3f %%), %zu sends\n", used,
                used / 10.0 * 100.0, arrivals.Take().size());
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Each run gets its own tree under the temp directory, named by the pid; the three variables
    // below point at its parts.
    fs::path root = fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "ports");
    ::setenv("TELVARINDO_SYSFS", (root / "sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", (root / "dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", (root / "ports").c_str(), 1);
    int master = -1, slave = -1;
    char name[128];
    // Only the master is kept; the pty's name is linked as ports/com1, and Read() timestamps what
    // comes out of the master.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    ::close(slave);
    fs::create_symlink(name, root / "ports/com1");

    tk::ToolkitSession session(argc, argv);
    tk::modal_seam::EnableTestMode(true);
    InstallMainWindowPost();
    int status = 0;
    {
        CTerminalDlg dlg;
        theApp.SetMainWnd(&dlg);
        dlg.Create(nullptr);
        // Gives the window 200 ms before the port is checked.
        tk::testing::RunEventLoopFor(200);
        if (!g_comPort.IsOpen()) {
            std::puts("the port did not open");
            status = 1;
        } else {
            Arrivals arrivals(master);
            dlg.m_editSend.SetWindowText("41");  // HEX mode: one byte
            Spacing(dlg, arrivals, 1, 1000);
            Spacing(dlg, arrivals, 10, 300);
            Spacing(dlg, arrivals, 100, 60);
            Cpu(dlg, arrivals);
        }
        // Arrivals has already been destroyed here, so its reader is joined before the window and
        // port go away.
        dlg.DestroyWindow();
        theApp.SetMainWnd(nullptr);
    }
    g_comPort.Close();
    ::close(master);
    // Removes the whole tree, symlink included.
    fs::remove_all(root);
    return status;
}
