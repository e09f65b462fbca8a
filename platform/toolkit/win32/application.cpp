// The toolkit's start on Windows, the main message loop, the window
// thread's request queue and message boxes.
#include "platform/toolkit/win32/window_core.h"

#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/backend.h"
#include "platform/toolkit/win32/message_loop.h"
#include "platform/toolkit/win32/quit_requests.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

int g_sessionDepth = 0;  // sessions nest: only the outermost starts and stops

// The request queue: a message-only window of the window thread; each
// request travels as an owned std::function in the lParam of a message.
constexpr UINT kRequestMessage = WM_APP + 1;
constexpr const wchar_t* kQueueClass = L"TelvarindoRequestQueue";
HWND g_queue = nullptr;

LRESULT CALLBACK QueueProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRequestMessage) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    std::unique_ptr<std::function<void()>> serve(reinterpret_cast<std::function<void()>*>(lParam));
    (*serve)();
    return 0;
}

}  // namespace

namespace detail {

std::string ExecutableName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return "application";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    path = path.substr(path.find_last_of(L"\\/") + 1);  // npos + 1 is 0
    if (const auto dot = path.find_last_of(L'.'); dot != std::wstring::npos && dot > 0)
        path.resize(dot);
    return platform::win32::cp936FromWide(path);
}

void StartRequestQueue() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = QueueProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kQueueClass;
    ::RegisterClassW(&wc);  // fails harmlessly when a session registered it before
    g_queue = ::CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
}

void PostRequest(std::function<void()> serve) {
    auto owned = std::make_unique<std::function<void()>>(std::move(serve));
    if (g_queue && ::PostMessageW(g_queue, kRequestMessage, 0, reinterpret_cast<LPARAM>(owned.get())))
        owned.release();  // the queue's message owns it now
}

void StopRequestQueue() {
    HWND queue = std::exchange(g_queue, nullptr);
    if (!queue) return;
    // The requests still queued are dropped unrun (their workers have
    // returned); the system would drop their messages with the window and
    // lose what they own.
    MSG msg{};
    while (::PeekMessageW(&msg, queue, kRequestMessage, kRequestMessage, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    ::DestroyWindow(queue);
}

int ShowMessageBox(Window* parent, const std::string& text, const std::string& caption,
                   unsigned type) {
    HWND owner = (parent && parent->IsWindow()) ? ::GetAncestor(parent->Core()->hwnd, GA_ROOT)
                                                : ::GetActiveWindow();
    UINT style = (type & 0x0F) == MB_OKCANCEL ? sys::MB_OKCANCEL : sys::MB_OK;
    switch (type & 0xF0) {
        case MB_ICONERROR: style |= sys::MB_ICONERROR; break;
        case MB_ICONQUESTION: style |= sys::MB_ICONQUESTION; break;
        case MB_ICONWARNING: style |= sys::MB_ICONWARNING; break;
        case MB_ICONINFORMATION: style |= sys::MB_ICONINFORMATION; break;
        default: break;
    }
    const std::wstring wideText = platform::win32::wideFromCp936(text);
    const std::wstring wideCaption = platform::win32::wideFromCp936(caption);
    const int answer = ::MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), style);
    return answer == sys::IDOK ? IDOK : IDCANCEL;
}

}  // namespace detail

ToolkitSession::ToolkitSession(int, char**) {
    if (g_sessionDepth++ > 0) return;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    detail::StartWindowThreadService();
}

ToolkitSession::~ToolkitSession() {
    if (--g_sessionDepth > 0) return;
    detail::StopWindowThreadService();
}

int Application::Run(int argc, char** argv) {
    ToolkitSession session(argc, argv);
    detail::PublishAppTitle(appName_.empty() ? detail::ExecutableName() : appName_);
    win32::InstallQuitRequests();
    if (InitInstance())
        win32::RunMessageLoop([this] { return !mainWindow_ || !mainWindow_->IsWindow(); });
    win32::RemoveQuitRequests();
    return ExitInstance();
}

}  // namespace platform::toolkit
