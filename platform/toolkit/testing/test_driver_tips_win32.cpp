// The test driver's hover tips on Windows: the text the tooltip control of
// this thread that has a tool for the control would show, asked of that
// tooltip (TTM_GETTEXT), which asks the control itself for a text it gives
// when shown (TTN_GETDISPINFO). The mouse is put where the tip's control
// reads it: on the control, or on the entry of a dropped list.
#include "platform/toolkit/win32/window_core.h"

#include <string>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/testing/test_driver_win32.h"

namespace platform::toolkit::testing {

namespace {

constexpr int kTipChars = 1024;  // the tooltip's own bound for a text given back

struct ToolSearch {
    HWND control = nullptr;
    HWND tooltip = nullptr;
    TTTOOLINFOW tool{};
};

bool HasToolFor(HWND tooltip, ToolSearch& search) {
    const int count = static_cast<int>(::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        if (!::SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&tool)))
            continue;
        const HWND of = (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : tool.hwnd;
        if (of != search.control) continue;
        search.tooltip = tooltip;
        search.tool = tool;
        return true;
    }
    return false;
}

BOOL CALLBACK LookAtWindow(HWND hwnd, LPARAM searchAddress) {
    auto& search = *reinterpret_cast<ToolSearch*>(searchAddress);
    wchar_t name[32] = {};
    ::GetClassNameW(hwnd, name, 32);
    if (std::wstring(name) != TOOLTIPS_CLASSW) return TRUE;
    return HasToolFor(hwnd, search) ? FALSE : TRUE;
}

// The text the tooltip shows for the control; empty when no tooltip of this
// thread has a tool for it.
std::string TipFor(HWND control) {
    ToolSearch search;
    search.control = control;
    ::EnumThreadWindows(::GetCurrentThreadId(), LookAtWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.tooltip) return {};
    wchar_t text[kTipChars] = {};
    search.tool.lpszText = text;
    ::SendMessageW(search.tooltip, TTM_GETTEXTW, kTipChars, reinterpret_cast<LPARAM>(&search.tool));
    return platform::win32::cp936FromWide(text);
}

HWND ControlHwnd(Window& dialog, int id) {
    Window* control = dialog.GetDlgItem(id);
    return control && control->IsWindow() ? control->Core()->hwnd : nullptr;
}

// Puts the mouse on the middle of a rectangle of the window while it lives,
// then back where it was: later menus open where the mouse is.
class MouseOn {
public:
    MouseOn(HWND hwnd, RECT client) {
        ::GetCursorPos(&before_);
        POINT at{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
        ::ClientToScreen(hwnd, &at);
        ::SetCursorPos(at.x, at.y);
        ProcessEvents();
    }
    ~MouseOn() { ::SetCursorPos(before_.x, before_.y); }
    MouseOn(const MouseOn&) = delete;
    MouseOn& operator=(const MouseOn&) = delete;

private:
    POINT before_{};
};

}  // namespace

std::string HoverTip(Window& dialog, int id) {
    HWND control = ControlHwnd(dialog, id);
    if (!control) return {};
    RECT client{};
    ::GetClientRect(control, &client);
    MouseOn mouse(control, client);
    return TipFor(control);
}

// The list is dropped and closed again as the system's own keys do (without
// choosing the entry under the mouse).
std::string HoverComboItemTip(Window& dialog, int id, int index) {
    HWND combo = ControlHwnd(dialog, id);
    if (!combo || index < 0 || index >= ::SendMessageW(combo, CB_GETCOUNT, 0, 0)) return {};
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::GetComboBoxInfo(combo, &info) || !info.hwndList) return {};
    ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ProcessEvents();
    RECT entry{};
    ::SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&entry));
    std::string text;
    {
        MouseOn mouse(info.hwndList, entry);
        text = TipFor(info.hwndList);
    }
    ::SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    ProcessEvents();
    return text;
}

}  // namespace platform::toolkit::testing
