// File send at 921600 baud to the simulator, which takes the bytes at the
// line's 92 160 bytes/s (--drain) and records them:
//
//   bench_filesend [MiB] [drain]     (defaults 4 and 92160)
//
// Runs (a) a silent device and (b) an echoing one with the window showing
// the echo in the HEX view. A drain of 0 lets the simulator take the bytes
// as fast as it reads them and runs (a) only: with a large file, that shows
// the process's memory staying flat (the sender holds one chunk). Prints the bytes per second at the device (as a
// fraction of 92 160), and how long the window thread takes to answer a
// request during the send (a click waits as long), median and max; then the
// process's peak resident memory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

#include "panel/extend_panel.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/window_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"
#include "terminal/terminal_dlg.h"

namespace fs = std::filesystem;
namespace tk = platform::toolkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kLineBytesPerSecond = 92160;

// The simulator as COM1, started through the shell so its first line
// (the binding) can be waited for.
struct Sim {
    pid_t pid = -1;
    Sim(const fs::path& record, bool echo, const std::string& drain) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            if (drain == "0")
                ::execl(SIM_PATH, SIM_PATH, "--com", "1", "--record", record.c_str(), nullptr);
            else
                ::execl(SIM_PATH, SIM_PATH, "--com", "1", "--drain", drain.c_str(), "--record",
                        record.c_str(), echo ? "--echo" : nullptr, nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
        }
        ::close(out[0]);
    }
    ~Sim() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Run(const char* label, const fs::path& root, const fs::path& file, bool echo,
         const std::string& drain) {
    const fs::path record = root / (std::string(label) + ".rec");
    Sim sim(record, echo, drain);
    CTerminalDlg dlg;
    theApp.SetMainWnd(&dlg);
    dlg.Create(nullptr);
    tk::testing::RunEventLoopFor(200);
    if (!g_comPort.IsOpen()) {
        std::printf("%s: the port did not open\n", label);
    } else {
        tk::testing::ChooseComboItem(dlg, IDC_BAUD, 17);  // 921600
        if (echo) tk::testing::Click(dlg, IDC_HEX_SHOW);
        tk::testing::RunEventLoopFor(300);
        std::atomic<bool> sending{true};
        std::vector<double> answers;
        std::thread probe([&] {
            while (sending) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const auto asked = Clock::now();
                tk::RunOnWindowThread([] {});
                answers.push_back(Ms(Clock::now() - asked));
            }
        });
        g_extendPanel.SetDlgItemText(IDC_FILE_PATH, file.string());
        const std::uintmax_t total = SizeOf(file);
        const auto started = Clock::now();
        tk::testing::Click(g_extendPanel, IDC_SEND_FILE);
        while (SizeOf(record) < total && Clock::now() - started < std::chrono::minutes(60))
            tk::testing::RunEventLoopFor(20);
        const double seconds = Ms(Clock::now() - started) / 1000;
        while (g_extendPanel.m_pFileThread != nullptr) tk::testing::RunEventLoopFor(20);
        sending = false;
        probe.join();
        std::sort(answers.begin(), answers.end());
        const double rate = static_cast<double>(SizeOf(record)) / seconds;
        std::printf("%s: %ju of %ju bytes in %.2f s: %.0f bytes/s = %.3f of the line; "
                    "window answers: median %.1f ms, max %.1f ms (%zu probes)\n",
                    label, SizeOf(record), total, seconds, rate, rate / kLineBytesPerSecond,
                    answers.empty() ? 0 : answers[answers.size() / 2],
                    answers.empty() ? 0 : answers.back(), answers.size());
    }
    dlg.DestroyWindow();
    theApp.SetMainWnd(nullptr);
    g_comPort.Close();
}

void PrintPeakMemory(const char* when, std::uint64_t mib) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %s: %ld KiB (file %ju MiB)\n", when, usage.ru_maxrss,
                static_cast<std::uintmax_t>(mib));
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // each figure shows as it is measured
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4;
    const std::string drain = argc > 2 ? argv[2] : "92160";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path root = fs::temp_directory_path() / ("telvarindo-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "ports");
    fs::create_directories(root / "work");
    ::setenv("TELVARINDO_SYSFS", (root / "sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", (root / "dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", (root / "ports").c_str(), 1);
    fs::current_path(root / "work");  // the settings file goes here

    const fs::path file = root / "random.bin";
    {
        std::mt19937_64 random(1);
        std::ofstream out(file, std::ios::binary);
        std::vector<std::uint64_t> block(1 << 14);
        for (std::uint64_t done = 0; done < (mib << 20); done += block.size() * 8) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    if (g_pRxBuffer == nullptr) g_pRxBuffer = new std::uint8_t[kRxBufferSize]();
    tk::ToolkitSession session(argc, argv);
    tk::modal_seam::EnableTestMode(true);
    InstallMainWindowPost();
    Run("a silent", root, file, false, drain);
    PrintPeakMemory("after (a)", mib);
    if (drain == "0") {
        fs::remove_all(root);
        return 0;
    }
    if (g_pRxBuffer == nullptr) g_pRxBuffer = new std::uint8_t[kRxBufferSize]();
    Run("b echoing, HEX view", root, file, true, drain);
    PrintPeakMemory("after (b), which holds the echo in its views", mib);
    fs::remove_all(root);
    return 0;
}
