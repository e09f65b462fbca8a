#include "tests/support/child_process.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win32/windows_api.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& utf8) { return platform::win32::wideFromUtf8(utf8); }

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

// The read end of a pipe, read without waiting: a process the child starts
// (Wine starts its desktop and services so) may inherit the pipe's other end
// and keep it open past the child's end, so the end of the child is what
// ends its output, not the end of the pipe.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe) : pipe_(pipe) {}
    ~PipeReader() { ::CloseHandle(pipe_); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Appends what the pipe holds now; false once nothing more can come.
    bool readWaiting() {
        for (;;) {
            DWORD waiting = 0;
            if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr)) return false;
            if (waiting == 0) return true;
            char buffer[1024];
            DWORD got = 0;
            if (!::ReadFile(pipe_, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &got,
                            nullptr))
                return false;
            text.append(buffer, got);
        }
    }

    std::string text;

private:
    HANDLE pipe_;
};

void MakePipe(HANDLE& ours, HANDLE& childs, bool childReads) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 1 << 16)) throw std::runtime_error("pipe failed");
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

// Reads stdout until done(text) holds, the child has ended and its output
// is all read, or the deadline passes.
template <typename Done>
void ReadStdoutUntil(PipeReader& out, HANDLE process, std::chrono::milliseconds timeout,
                     Done done) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        const bool more = out.readWaiting();
        if (done(out.text) || ended || !more || Clock::now() >= deadline) return;
        ::Sleep(5);
    }
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    ReadStdoutUntil(*running_->out, running_->process, timeout, [](const std::string& text) {
        return text.find('\n') != std::string::npos;
    });
    std::string& text = running_->out->text;
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return "";
    std::string line = text.substr(0, end);
    text.erase(0, end + 1);
    return line;
}

std::string ChildProcess::readToEnd(std::chrono::milliseconds timeout) {
    ReadStdoutUntil(*running_->out, running_->process, timeout,
                    [](const std::string&) { return false; });
    return std::exchange(running_->out->text, std::string());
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

// What the pipe holds now (complete once the child has ended).
std::string ChildProcess::stderrText() {
    running_->err->readWaiting();
    return running_->err->text;
}

}  // namespace testing_support
