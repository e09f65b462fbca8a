#include "tests/support/child_process.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                              wide.data(), n);
    return wide;
}

// One argument as the C runtime's parser reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The test's environment with the overrides, as the block CreateProcessW
// takes (sorted names are not required of a block given to a child).
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& overrides) {
    std::wstring block;
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = own; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\\" names start with '='
        bool overridden = false;
        for (const auto& [name, value] : overrides)
            overridden = overridden || _wcsicmp(text.substr(0, equals).c_str(), Wide(name).c_str()) == 0;
        if (!overridden) block += text + L'\0';
    }
    ::FreeEnvironmentStringsW(own);
    for (const auto& [name, value] : overrides) block += Wide(name) + L'=' + Wide(value) + L'\0';
    return block + L'\0';
}

// Reads a pipe to its end on a thread of its own; only a reader of a child
// that has ended may be destroyed.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe) : pipe_(pipe), thread_([this] { run(); }) {}
    // The child has ended by then (its end of the pipe closed with it), so
    // the read ends.
    ~PipeReader() {
        thread_.join();
        ::CloseHandle(pipe_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Waits until done(text so far, ended) holds or the deadline passes.
    template <typename Done>
    void waitUntil(Done done, Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return done(text_, ended_); });
    }
    std::string take(std::size_t n) {
        std::lock_guard lock(mutex_);
        std::string taken = text_.substr(0, n);
        text_.erase(0, n);
        return taken;
    }
    std::string all() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    void run() {
        char buffer[1024];
        DWORD got = 0;
        while (::ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard lock(mutex_);
            text_.append(buffer, got);
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    HANDLE pipe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool ended_ = false;
    std::thread thread_;
};

void MakePipe(HANDLE& ours, HANDLE& childs, bool childReads) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("pipe failed");
    ours = childReads ? write : read;
    childs = childReads ? read : write;
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

struct ChildProcess::Running {
    HANDLE process = nullptr;
    HANDLE input = nullptr;
    std::unique_ptr<PipeReader> out;
    std::unique_ptr<PipeReader> err;
    bool ended = false;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment)
    : running_(std::make_unique<Running>()) {
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    HANDLE childErr = nullptr;
    HANDLE ourOut = nullptr;
    HANDLE ourErr = nullptr;
    MakePipe(running_->input, childIn, true);
    MakePipe(ourOut, childOut, false);
    MakePipe(ourErr, childErr, false);
    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& arg : args) commandLine += L' ' + Quoted(Wide(arg));
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                                          &startup, &info);
    for (HANDLE h : {childIn, childOut, childErr}) ::CloseHandle(h);
    running_->out = std::make_unique<PipeReader>(ourOut);
    running_->err = std::make_unique<PipeReader>(ourErr);
    if (!started) throw std::runtime_error("cannot start " + program);
    ::CloseHandle(info.hThread);
    running_->process = info.hProcess;
    pid_ = static_cast<pid_t>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
    if (running_->process && !waitEnded(std::chrono::milliseconds(0))) {
        ::TerminateProcess(running_->process, 1);
        ::WaitForSingleObject(running_->process, INFINITE);
    }
    closeInput();
    running_->out.reset();
    running_->err.reset();
    if (running_->process) ::CloseHandle(running_->process);
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    std::size_t end = std::string::npos;
    running_->out->waitUntil(
        [&](const std::string& text, bool ended) {
            end = text.find('\n');
            return end != std::string::npos || ended;
        },
        Clock::now() + timeout);
    if (end == std::string::npos) return "";
    std::string line = running_->out->take(end + 1);
    line.pop_back();
    return line;
}

std::string ChildProcess::readToEnd(std::chrono::milliseconds timeout) {
    running_->out->waitUntil([](const std::string&, bool ended) { return ended; },
                             Clock::now() + timeout);
    return running_->out->take(std::string::npos);
}

void ChildProcess::closeInput() {
    if (running_->input) ::CloseHandle(running_->input);
    running_->input = nullptr;
}

bool ChildProcess::waitEnded(std::chrono::milliseconds timeout) {
    if (running_->ended) return true;
    const DWORD ms = static_cast<DWORD>(timeout.count());
    running_->ended = ::WaitForSingleObject(running_->process, ms) == WAIT_OBJECT_0;
    return running_->ended;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (!waitEnded(timeout)) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(running_->process, &code);
    return static_cast<int>(code);
}

// Complete once the child has ended and closed its end of the pipe.
std::string ChildProcess::stderrText() {
    if (running_->ended)
        running_->err->waitUntil([](const std::string&, bool ended) { return ended; },
                                 Clock::now() + std::chrono::seconds(2));
    return running_->err->all();
}

}  // namespace testing_support
