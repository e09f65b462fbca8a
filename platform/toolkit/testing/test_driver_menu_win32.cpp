// The test driver's popup menus on Windows. A popup menu runs the system's
// menu loop until it closes; that loop dispatches every message it does not
// take itself, thread timers among them, so steps for a menu run from a
// thread timer. A step runs once a menu window (the system's class #32768)
// of this thread is shown whose menu no step has served yet; a submenu
// opened from a served menu is such a window. The menu loop reads the
// keyboard and the mouse from the thread's queue, so a step's keys and
// clicks are posted there and left for it.
#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/testing/test_driver_win32.h"
#include "platform/toolkit/win32/control_menu.h"

namespace platform::toolkit::testing {

namespace sys = win32::sys;

namespace {

using Clock = std::chrono::steady_clock;

// A menu a step left open this long, or one that no step is left for, is
// closed, so that a test fails on what it expects instead of hanging.
constexpr auto kStuckMenu = std::chrono::milliseconds(5000);
constexpr UINT kLookEveryMs = 10;

struct MenuSteps {
    std::deque<std::function<void()>> steps;
    std::vector<HMENU> served;  // while menus stay shown
    Clock::time_point servedAt;
    UINT_PTR timer = 0;
    bool serving = false;
};

MenuSteps& Menus() {
    static MenuSteps menus;
    return menus;
}

bool IsMenuWindow(HWND hwnd) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    return std::wstring(name) == L"#32768" && ::IsWindowVisible(hwnd) &&
           ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
}

// The menu window shown on top (the one opened last), or null.
HWND TopMenuWindow() {
    for (HWND hwnd = ::GetTopWindow(nullptr); hwnd; hwnd = ::GetWindow(hwnd, GW_HWNDNEXT))
        if (IsMenuWindow(hwnd)) return hwnd;
    return nullptr;
}

HMENU MenuOf(HWND menuWindow) {
    return menuWindow ? reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0))
                      : nullptr;
}

void StopLooking() {
    MenuSteps& menus = Menus();
    if (menus.timer) ::KillTimer(nullptr, menus.timer);
    menus.timer = 0;
}

void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
    MenuSteps& menus = Menus();
    if (menus.serving) return;
    const HMENU shown = MenuOf(TopMenuWindow());
    if (!shown) {
        menus.served.clear();
        if (menus.steps.empty()) StopLooking();
        return;
    }
    const bool served =
        std::find(menus.served.begin(), menus.served.end(), shown) != menus.served.end();
    if (served || menus.steps.empty()) {
        // No step is left for it: it would stay open, as would the test.
        if (Clock::now() - menus.servedAt > kStuckMenu) ::EndMenu();
        return;
    }
    std::function<void()> step = std::move(menus.steps.front());
    menus.steps.pop_front();
    menus.served.push_back(shown);
    menus.servedAt = Clock::now();
    menus.serving = true;
    step();
    menus.serving = false;
}

// The entry's text as shown: "(&X)" marks and single '&' left out, "&&"
// kept as '&'.
std::string WithoutAccessKey(const std::wstring& text) {
    std::wstring plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'(' && i + 3 < text.size() && text[i + 1] == L'&' &&
            text[i + 3] == L')') {
            i += 3;
            continue;
        }
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') plain += L'&', ++i;
            continue;
        }
        plain += text[i];
    }
    return platform::win32::cp936FromWide(plain);
}

struct ReadEntry {
    ShownMenuEntry entry;
    UINT id = 0;
};

ReadEntry ReadMenuEntry(HMENU menu, int index) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_ID;
    info.dwTypeData = text;
    info.cch = 255;
    ReadEntry read;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(index), TRUE, &info)) return read;
    read.id = info.wID;
    if (info.fType & MFT_SEPARATOR) return read;
    read.entry.text = WithoutAccessKey(text);
    read.entry.checked = (info.fState & MFS_CHECKED) != 0;
    read.entry.enabled = (info.fState & MFS_DISABLED) == 0;
    read.entry.submenu = info.hSubMenu != nullptr;
    if (!read.entry.submenu)
        read.entry.tip = platform::win32::cp936FromWide(detail::OpenMenuEntryTip(info.wID));
    return read;
}

// The rectangle (screen) of the shown menu's entry with that text; false
// when the shown menu has none.
bool ShownEntryRect(const std::string& text, HWND& menuWindow, RECT& rect) {
    menuWindow = TopMenuWindow();
    const HMENU menu = MenuOf(menuWindow);
    if (!menu) return false;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (ReadMenuEntry(menu, i).entry.text != text) continue;
        return ::GetMenuItemRect(menuWindow, menu, static_cast<UINT>(i), &rect) != FALSE;
    }
    return false;
}

}  // namespace

bool MenuShown() { return TopMenuWindow() != nullptr; }

// The right button pressed and released on the control's middle: the
// system makes WM_CONTEXTMENU of the release. The control takes the focus
// first, as with the other systems' right click.
void RightClick(Window& dialog, int id) {
    Window* control = dialog.GetDlgItem(id);
    HWND hwnd = control && control->IsWindow() ? control->Core()->hwnd : nullptr;
    if (!hwnd || !::IsWindowEnabled(hwnd)) return;
    ::SetFocus(hwnd);
    ProcessEvents();
    Menus().served.clear();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const LPARAM at = MAKELPARAM(client.right / 2, client.bottom / 2);
    ::PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(hwnd, WM_RBUTTONUP, 0, at);
    ProcessEvents();
}

void WhenMenuShown(std::function<void()> step) {
    MenuSteps& menus = Menus();
    menus.steps.push_back(std::move(step));
    if (!menus.timer) menus.timer = ::SetTimer(nullptr, 0, kLookEveryMs, Look);
}

std::vector<ShownMenuEntry> ShownMenuEntries() {
    std::vector<ShownMenuEntry> entries;
    const HMENU menu = MenuOf(TopMenuWindow());
    if (!menu) return entries;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) entries.push_back(ReadMenuEntry(menu, i).entry);
    return entries;
}

// The mouse moved onto the entry, pressed and released there; the menu loop
// reads the point from the message (screen coordinates), and the cursor is
// put there too, as the system's own reading of a message's point has it.
void ClickMenuEntry(const std::string& text) {
    HWND menuWindow = nullptr;
    RECT rect{};
    if (!ShownEntryRect(text, menuWindow, rect)) return;
    const POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::SetCursorPos(at.x, at.y);
    const LPARAM point = MAKELPARAM(at.x, at.y);
    ::PostMessageW(menuWindow, WM_MOUSEMOVE, 0, point);
    ::PostMessageW(menuWindow, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::PostMessageW(menuWindow, WM_LBUTTONUP, 0, point);
}

}  // namespace platform::toolkit::testing
