// The test driver on Windows. Mouse and key input is posted to the window
// it is meant for (the control under the click, the window with the focus)
// and served by the toolkit's own message loop step, so it takes the path
// real input takes: pre-translation, the dialog manager's keys, the
// system's key translation into characters, then the control itself. The
// modifier keys are held by setting the thread's keyboard state for the
// length of the key, which is what the system's key state reports then.
// A click on a disabled control, or in a disabled window, does nothing, as
// the system gives it to no one.
//
// Given here: clicks, focus, keys, typing, drop-down choices and serving the
// queue; steps for real modal windows (test_driver_modal_win32.cpp);
// pictures and paint records (test_driver_picture_win32.cpp); popup menus
// (test_driver_menu_win32.cpp); hover tips (test_driver_tips_win32.cpp).
#include "platform/toolkit/win32/window_core.h"

#include <chrono>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/testing/test_driver_win32.h"
#include "platform/toolkit/win32/message_loop.h"
#include "platform/win32/windows_api.h"

namespace platform::toolkit::testing {

namespace sys = win32::sys;

namespace {

using Clock = std::chrono::steady_clock;

HWND HwndOf(Window& window) { return window.IsWindow() ? window.Core()->hwnd : nullptr; }

HWND ControlHwnd(Window& dialog, int id) {
    Window* control = dialog.GetDlgItem(id);
    return control ? HwndOf(*control) : nullptr;
}

bool Reachable(HWND hwnd) {
    return hwnd && ::IsWindowEnabled(hwnd) && ::IsWindowEnabled(::GetAncestor(hwnd, GA_ROOT));
}

// Holds the modifier keys in the thread's keyboard state while it lives.
class HeldModifiers {
public:
    explicit HeldModifiers(unsigned modifiers) {
        ::GetKeyboardState(saved_);
        BYTE state[256];
        ::GetKeyboardState(state);
        Hold(state, modifiers & MOD_SHIFT, sys::VK_SHIFT, VK_LSHIFT);
        Hold(state, modifiers & MOD_CONTROL, sys::VK_CONTROL, VK_LCONTROL);
        Hold(state, modifiers & MOD_ALT, sys::VK_MENU, VK_LMENU);
        ::SetKeyboardState(state);
    }
    ~HeldModifiers() { ::SetKeyboardState(saved_); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    static void Hold(BYTE* state, bool held, int key, int leftKey) {
        const BYTE down = held ? 0x80 : 0;
        state[key] = down;
        state[leftKey] = down;
    }
    BYTE saved_[256] = {};
};

LPARAM KeyLParam(unsigned virtualKey, bool up) {
    const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    LPARAM lParam = 1 | static_cast<LPARAM>(scan << 16);
    if (up) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lParam;
}

LPARAM WithAlt(LPARAM lParam, bool alt) {
    return alt ? (lParam | (LPARAM{1} << 29)) : lParam;
}

HWND KeyTarget() {
    HWND focus = ::GetFocus();
    return focus ? focus : ::GetActiveWindow();
}

}  // namespace

void Click(Window& control) {
    HWND hwnd = HwndOf(control);
    if (!Reachable(hwnd)) return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const LPARAM at = MAKELPARAM(client.right / 2, client.bottom / 2);
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    ProcessEvents();
}

void Click(Window& dialog, int id) {
    if (Window* control = dialog.GetDlgItem(id)) Click(*control);
}

void Focus(Window& dialog, int id) {
    if (HWND hwnd = ControlHwnd(dialog, id); Reachable(hwnd)) ::SetFocus(hwnd);
    ProcessEvents();
}

// While a popup menu is shown, its loop takes the keys from the queue: they
// are left there for it (serving them here would give them to the control
// with the focus behind the menu).
void PressKey(unsigned virtualKey, unsigned modifiers) {
    HeldModifiers held(modifiers);
    const bool alt = (modifiers & MOD_ALT) != 0;
    const bool forMenu = MenuShown();
    ::PostMessageW(KeyTarget(), alt ? sys::WM_SYSKEYDOWN : sys::WM_KEYDOWN, virtualKey,
                   WithAlt(KeyLParam(virtualKey, false), alt));
    if (!forMenu) ProcessEvents();
    ::PostMessageW(KeyTarget(), alt ? sys::WM_SYSKEYUP : sys::WM_KEYUP, virtualKey,
                   WithAlt(KeyLParam(virtualKey, true), alt));
    if (!forMenu) ProcessEvents();
}

void TypeUtf8Text(const std::string& utf8) {
    for (wchar_t c : platform::win32::wideFromUtf8(utf8)) {
        if (c == L'\n') {
            PressKey(VK_RETURN);
            continue;
        }
        ::PostMessageW(KeyTarget(), sys::WM_CHAR, c, 1);
        ProcessEvents();
    }
}

void TypeText(const std::string& text) {
    const std::wstring wide = platform::win32::wideFromCp936(text);
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              n, nullptr, nullptr);
    TypeUtf8Text(utf8);
}

// As a keyboard user: F4 drops the list, the first entry, down to the
// entry, and F4 closes the list on it, which is the pick.
void ChooseComboItem(Window& dialog, int id, int index) {
    HWND combo = ControlHwnd(dialog, id);
    if (!Reachable(combo)) return;
    ::SetFocus(combo);
    ProcessEvents();
    PressKey(VK_F4);
    PressKey(sys::VK_HOME);
    for (int i = 0; i < index; ++i) PressKey(sys::VK_DOWN);
    PressKey(VK_F4);
}

// A message for a dialog of the system's (a message box served while it
// stands) first goes to the dialog manager's keys, as that dialog's own
// loop gives it; everything else as the toolkit's loop serves it.
void ServeAsItsLoopWould(MSG& msg) {
    HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && IsSystemDialog(root) && ::IsDialogMessageW(root, &msg)) return;
    win32::ServeMessage(msg);
}

void ProcessEvents() {
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ServeAsItsLoopWould(msg);
    }
}

bool ProcessEventsUntil(const std::function<bool()>& predicate, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ProcessEvents();
        if (predicate()) return true;
        if (Clock::now() >= deadline) return false;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void RunEventLoopFor(int timeoutMs) {
    ProcessEventsUntil([] { return false; }, timeoutMs);
}

std::string ClipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return {};
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return platform::win32::cp936FromWide(text);
}

}  // namespace platform::toolkit::testing
