// What the receive benchmarks share: the terminal window (real widgets,
// shown and painted under the offscreen platform) with a pseudo-terminal
// bound as its port, the patterns a device sends, and feeding processes of
// their own, so that the CPU counted is the terminal's alone.
//
// A feeding process is this program again, started with
//   PROGRAM feed FD PATTERN COUNT WRITER
// and handled by RunFeeder: it writes COUNT bytes of PATTERN (a block of
// 4 MiB written again and again) to the pty master FD. WRITER says how it
// behaves when the port is full:
//   flood      writes again the moment the port has room;
//   throttled  comes back 1 ms after finding the port full, as a USB device;
//   paced:N    writes N bytes a second on the clock (a UART at a set baud).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal_dlg.h"
#include "platform/toolkit/application.h"

namespace rx_bench {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = std::size_t{1} << 20;

double Seconds(Clock::duration d);
double CpuSeconds();  // of this process, user and system
long ResidentKiB();
double Median(std::vector<double> values);

// The 4 MiB block of a pattern: random (default), ascii, chinese, line, cr,
// lf, lead81, nul.
std::string Pattern(const std::string& name);

// This program again, with args; Reap gives its exit code.
pid_t Start(std::vector<std::string> args);
int Reap(pid_t child);
// True once the child has ended (its exit code in *code when given).
bool Ended(pid_t child, int* code = nullptr);

// Starts a feeding process on master (see above).
pid_t Feed(int master, const std::string& pattern, std::size_t count,
           const std::string& writer = "flood");
// The feeding process's work: argv as the command line above. 0 on success.
int RunFeeder(int argc, char** argv);

// The window under test, its port COM1 a fresh pty at 921600 baud, opened.
class Bench {
public:
    Bench(int argc, char** argv);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    CTerminalDlg& dlg() { return dlg_; }
    int master() const { return master_; }
    // Chooses the HEX or the text view and clears the display and counters.
    void Show(bool hexView);

private:
    platform::toolkit::ToolkitSession session_;
    std::string root_;
    int master_ = -1;
    CTerminalDlg dlg_;
};

// The main of a receive benchmark: a feeding process when argv says so,
// else the part argv names (runPart, in this process), else every part of
// parts, each in a process of its own. Its exit code: 0 when all ran.
int BenchMain(int argc, char** argv, int (*runPart)(int, char**),
              const std::vector<std::vector<std::string>>& parts);

// Runs the window's own event loop (which sleeps while nothing happens, so
// that only the terminal's work is counted) in slices of sliceMs until total
// bytes have come, calling each after every slice. False after an hour.
bool WaitRx(std::size_t total, const std::function<void()>& each = {}, int sliceMs = 5);

}  // namespace rx_bench
