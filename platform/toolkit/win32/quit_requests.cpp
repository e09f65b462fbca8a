#include "platform/toolkit/win32/quit_requests.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/toolkit/application.h"
#include "platform/toolkit/win32/message_loop.h"
#include "platform/toolkit/win32/window_core.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::win32 {

namespace {

constexpr UINT kQuitRequest = WM_APP + 3;
constexpr UINT kRepeatMs = 100;
constexpr const wchar_t* kRequestClass = L"TelvarindoQuitRequests";
// A console's close, logoff or shutdown ends the process once its handler
// returns (the system waits about 5 s): the handler waits for the window to
// close, a little less than that.
constexpr auto kLongestCloseWait = std::chrono::milliseconds(4500);

HWND g_requests = nullptr;  // a message-only window of the window thread
std::atomic<int> g_consoleEvents{0};
std::atomic<bool> g_mainGone{false};

Window* MainWindow() {
    Application* app = Application::Current();
    return app ? app->GetMainWindow() : nullptr;
}

bool MainWindowOpen() {
    Window* main = MainWindow();
    return main && main->IsWindow();
}

// Message boxes and file dialogs (the system's dialogs, not ours) of this
// thread are cancelled.
BOOL CALLBACK CancelSystemDialog(HWND hwnd, LPARAM) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    if (::IsWindowVisible(hwnd) && !detail::CoreOf(hwnd) && std::wstring(name) == L"#32770")
        ::PostMessageW(hwnd, sys::WM_COMMAND, MAKEWPARAM(sys::IDCANCEL, sys::BN_CLICKED), 0);
    return TRUE;
}

void CALLBACK Repeat(HWND, UINT, UINT_PTR timer, DWORD);

void CloseForQuitRequest() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &CancelSystemDialog, 0);
    if (!MainWindowOpen()) {
        g_mainGone = true;
        return;
    }
    MainWindow()->PostMessage(WM_CLOSE);
    ::SetTimer(nullptr, 0, kRepeatMs, &Repeat);
}

void CALLBACK Repeat(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    CloseForQuitRequest();
}

LRESULT CALLBACK RequestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kQuitRequest) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    CloseForQuitRequest();
    return 0;
}

// On a thread of the system's.
BOOL WINAPI ConsoleEvent(DWORD event) {
    if (g_consoleEvents++ > 0) return FALSE;  // the second: the default, the process ends
    g_mainGone = false;
    ::PostMessageW(g_requests, kQuitRequest, 0, 0);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    const auto deadline = std::chrono::steady_clock::now() + kLongestCloseWait;
    while (!g_mainGone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return TRUE;
}

}  // namespace

void InstallQuitRequests() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RequestProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kRequestClass;
    ::RegisterClassW(&wc);  // fails harmlessly when registered before
    g_requests = ::CreateWindowExW(0, kRequestClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   wc.hInstance, nullptr);
    g_consoleEvents = 0;
    ::SetConsoleCtrlHandler(&ConsoleEvent, TRUE);
}

void RemoveQuitRequests() {
    g_mainGone = true;  // a console event's handler waiting for it returns
    ::SetConsoleCtrlHandler(&ConsoleEvent, FALSE);
    if (HWND requests = std::exchange(g_requests, nullptr)) ::DestroyWindow(requests);
}

LRESULT AnswerSessionEnd(UINT message, WPARAM wParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION && wParam) {
        // The cancels and the close are served now; a window whose close
        // left it standing (a modal run ends only when its loop looks next,
        // and that loop is below this one) is destroyed here, so its own
        // teardown runs before the system ends the process.
        CloseForQuitRequest();
        MSG msg{};
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop below
                break;
            }
            ServeMessage(msg);
        }
        if (MainWindowOpen()) MainWindow()->DestroyWindow();
    }
    return 0;
}

}  // namespace platform::toolkit::win32
