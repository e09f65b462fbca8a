// The terminal program itself, run as a child process: its command line,
// and a quit asked for from outside (a signal; on Windows the session's
// end), which closes the window as its close button does.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/bound_ports.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

// Any attempt to make a window fails: no display, a platform that needs one.
// (A Windows program always has its desktop: there the command line is
// answered before any window is made, which the output shows alone.)
#ifdef _WIN32
const std::map<std::string, std::string> kNoDisplay = {};
#else
const std::map<std::string, std::string> kNoDisplay = {
    {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}};
#endif

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// A Windows program's text streams end their lines with CR LF, as text
// files there do; the lines are compared without.
std::string Lines(std::string text) {
#ifdef _WIN32
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
    return text;
}

Outcome RunProgram(const std::vector<std::string>& args) {
    ChildProcess program(TELVARINDO_PATH, args, kNoDisplay);
    Outcome outcome;
    outcome.out = Lines(program.readToEnd());
    outcome.status = program.waitExit();
    outcome.err = Lines(program.stderrText());
    return outcome;
}

TEST(ProgramTest, HelpAndVersionPrintWithoutAWindow) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome o = RunProgram({help});
        EXPECT_EQ(o.status, 0) << help << o.err;
        EXPECT_EQ(o.out.rfind("Usage: telvarindo [--help | --version]\n", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("Telvarindo " TELVARINDO_VERSION ", a serial-port terminal "),
                  std::string::npos);
        for (const char* name : {"TELVARINDO_SYSFS", "TELVARINDO_DEV", "TELVARINDO_PORTS",
                                 "TELVARINDO_LOCKDIR", "QT_QPA_PLATFORM"})
            EXPECT_NE(o.out.find(name), std::string::npos) << name;
        EXPECT_EQ(o.err, "");
    }
    for (const char* version : {"--version", "-V"}) {
        const Outcome o = RunProgram({version});
        EXPECT_EQ(o.status, 0) << version << o.err;
        EXPECT_EQ(o.out, "telvarindo " TELVARINDO_VERSION "\n");
        EXPECT_EQ(o.err, "");
    }
}

TEST(ProgramTest, ARefusedCommandLineGivesAUsageLineAndStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "telvarindo: unknown option '--frobnicate'"},
        {{"COM3"}, "telvarindo: unknown option 'COM3'"},
        {{"--help", "--version"}, "telvarindo: no other argument goes with '--help'"},
        {{"--version", "x"}, "telvarindo: no other argument goes with '--version'"},
        {{"-platform", "offscreen"}, "telvarindo: unknown option '-platform'"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2) << c.firstLine << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.firstLine + "\nUsage: telvarindo [--help | --version]\n"
                                       "Try 'telvarindo --help' for more.\n");
    }
}

#ifndef _WIN32
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

#endif

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The program in private device trees, its working directory empty.
class PrivateRun {
public:
    PrivateRun() {
        for (const char* sub : {"sys/class/tty", "dev", "ports", "locks", "work"}) dir_.mkdir(sub);
    }
    std::string file(const std::string& relative) const { return dir_.file(relative); }
    std::unique_ptr<ChildProcess> start() const {
        const std::map<std::string, std::string> env = {
            {"QT_QPA_PLATFORM", "offscreen"},
            {"TELVARINDO_SYSFS", file("sys")},
            {"TELVARINDO_DEV", file("dev")},
            {"TELVARINDO_PORTS", file("ports")},
            {"TELVARINDO_LOCKDIR", file("locks")}};
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(file("work"));
        auto program = std::make_unique<ChildProcess>(TELVARINDO_PATH, std::vector<std::string>{},
                                                      env);
        std::filesystem::current_path(previous);
        return program;
    }

private:
    TempDir dir_;
};

#ifdef _WIN32
// The program's top-level windows shown now.
std::vector<HWND> ShownWindows(const ChildProcess& program) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{static_cast<DWORD>(program.pid()), {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM address) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(address);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            if (pid == s.pid && ::IsWindowVisible(hwnd)) s.found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitForWindows(const ChildProcess& program, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ShownWindows(program).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The session ends as the system ends it: each top-level window is asked,
// then told (WM_ENDSESSION, which the program answers by closing its window
// before it returns); the program is expected to end on its own then, its
// window closed as by its close button: status 0 and the settings written.
void ExpectQuitBySessionEnd(const PrivateRun& run, ChildProcess& program) {
    const std::vector<HWND> windows = ShownWindows(program);
    ASSERT_FALSE(windows.empty());
    DWORD_PTR answer = 0;
    for (HWND hwnd : windows)
        ::SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 5000,
                              &answer);
    for (HWND hwnd : windows)
        ::SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 5000,
                              &answer);
    EXPECT_EQ(program.waitExit(20s), 0) << program.stderrText();
    EXPECT_EQ(Content(run.file("work/Telvarindo.ini")).rfind(";", 0), 0u);
}

TEST(ProgramTest, TheSessionsEndClosesTheWindowAndTheSettingsAreSaved) {
    PrivateRun run;
    auto program = run.start();
    ASSERT_TRUE(WaitForWindows(*program, 1)) << program->stderrText();
    ExpectQuitBySessionEnd(run, *program);
}

// The first port is opened at start-up; this test holds it open, so a box
// says it is in use. The session's end cancels the box too.
TEST(ProgramTest, TheSessionsEndAlsoCancelsABoxTheWindowShows) {
    testing_support::PrivateDeviceRoots roots;
    testing_support::BoundPorts ports(roots);
    const std::string path = ports.bind(1).slavePath();
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << path;
    PrivateRun run;
    auto program = run.start();
    EXPECT_TRUE(WaitForWindows(*program, 2)) << "no box shown";
    ExpectQuitBySessionEnd(run, *program);
    ::CloseHandle(held);
}

#else
// Sends signal as soon as the program has its handler in place, and expects
// the window's own close: status 0 and the settings file written.
void ExpectQuitBy(const PrivateRun& run, ChildProcess& program, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Catches(program.pid(), signal) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(Catches(program.pid(), signal)) << program.stderrText();
    program.sendSignal(signal);
    EXPECT_EQ(program.waitExit(20s), 0) << signal << program.stderrText();
    EXPECT_EQ(Content(run.file("work/Telvarindo.ini")).rfind(";", 0), 0u) << signal;
}

TEST(ProgramTest, ASignalClosesTheWindowAndTheSettingsAreSaved) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        PrivateRun run;
        auto program = run.start();
        ExpectQuitBy(run, *program, signal);
    }
}

// The first port is opened at start-up; its lock belongs to a live process
// (this test), so a box says it is in use. The quit cancels the box too.
TEST(ProgramTest, ASignalAlsoCancelsABoxTheWindowShows) {
    PrivateRun run;
    testing_support::PtyPair device;
    std::filesystem::create_symlink(device.slavePath(), run.file("ports/com1"));
    char owner[16];
    std::snprintf(owner, sizeof owner, "%10d\n", static_cast<int>(::getpid()));
    std::ofstream(run.file("locks/LCK.." +
                           std::filesystem::path(device.slavePath()).filename().string()))
        << owner;
    auto program = run.start();
    ExpectQuitBy(run, *program, SIGTERM);
}

#endif

}  // namespace
