// The program's right-click menu on a button and a drop-down list under the
// Windows backend: opened by the right button, the menu key and Shift+F10,
// entries as given (checks, disabled, submenus), an entry's tip shown while
// it is highlighted, the chosen entry sent to the dialog as a command. The
// real menu is driven by a timer. Run under Wine with a display.
#include "platform/toolkit/win32/window_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/dialog.h"

namespace {

using namespace platform::toolkit;
namespace sys = platform::toolkit::win32::sys;

constexpr int kButton = 30;
constexpr int kList = 31;
constexpr int kDtr = 101;
constexpr int kBreak = 102;
constexpr int kTen = 103;

DialogTemplate MenuTemplate() {
    auto control = [](ControlKind kind, int id, int y, int cy) {
        ControlTemplate c;
        c.kind = kind;
        c.id = id;
        if (kind == ControlKind::PushButton) c.caption = "打开串口";
        c.x = 5;
        c.y = y;
        c.cx = 80;
        c.cy = cy;
        c.style = WS_VISIBLE | WS_TABSTOP;
        return c;
    };
    DialogTemplate t;
    t.cx = 100;
    t.cy = 60;
    t.style = DS_CAPTION;  // not shown: a menu needs no shown owner
    t.controls = {control(ControlKind::PushButton, kButton, 5, 14),
                  control(ControlKind::DropDownList, kList, 25, 60)};
    return t;
}

class MenuDialog : public Dialog {
public:
    MenuDialog() : Dialog(MenuTemplate()) {}
    std::vector<int> commands;

protected:
    const MessageMap* GetMessageMap() const override {
        using M = MapFor<MenuDialog>;
        static const MessageMap map({M::OnCommand(0, kDtr, &MenuDialog::OnDtr),
                                     M::OnCommand(0, kTen, &MenuDialog::OnTen)});
        return &map;
    }

private:
    void OnDtr() { commands.push_back(kDtr); }
    void OnTen() { commands.push_back(kTen); }
};

std::vector<MenuEntry> Entries() {
    // Fields set by name: GCC 12 warns of every member a brace list leaves out.
    MenuEntry dtr;
    dtr.id = kDtr;
    dtr.text = "DTR 有效(&D)";
    dtr.checked = true;
    MenuEntry brk;
    brk.id = kBreak;
    brk.text = "发送中断信号(&B)";
    brk.enabled = false;
    brk.tip = "串口未打开";
    MenuEntry ten;
    ten.id = kTen;
    ten.text = "10 毫秒(&1)";
    MenuEntry sub;
    sub.text = "复位脉冲设置(&U)";
    sub.submenu = {ten};
    return {dtr, brk, MenuEntry::Separator(), sub};
}

// What the timer saw of the open menu.
struct Seen {
    bool opened = false;
    std::vector<std::wstring> texts;
    std::vector<UINT> states;
    std::wstring tip;
    int ticks = 0;
};
// A global because a timer callback gets no pointer of its own; each pass of the test points it at
// a fresh record and clears it afterwards.
Seen* g_seen = nullptr;

HWND FindVisible(const wchar_t* className) {
    struct Find {
        const wchar_t* name;
        HWND found;
    } find{className, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Find*>(data);
            wchar_t name[64] = {};
            ::GetClassNameW(hwnd, name, 64);
            if (::IsWindowVisible(hwnd) && std::wstring(name) == f->name) {
                f->found = hwnd;
                // FALSE stops the enumeration at the first visible window of the class, which is
                // left in find.found.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::wstring TipText(HWND tooltip) {
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.lpszText = text;
    // Index 0 asks for the tooltip's first tool, whose text is copied into the buffer; when the
    // tooltip has no tool the send returns zero and the tip reads as empty.
    if (!::SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool))) return {};
    return text;
}

// First tick with the menu up: reads it and highlights the second entry (the
// disabled one) by keys; next tick: reads the tip and picks by access key.
void CALLBACK DriveMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    Seen& seen = *g_seen;
    HWND menuWindow = FindVisible(L"#32768");
    // At 50 ms a tick, 60 ticks give the menu about three seconds to show and finish; past that
    // the timer is killed and the menu ended, so the send in the test returns and the test fails
    // on what it saw rather than hanging.
    if (++seen.ticks > 60) {
        ::KillTimer(nullptr, timer);
        ::EndMenu();
        return;
    }
    // The menu is not up yet; the next tick looks again, and the tick count still advances.
    if (!menuWindow) return;
    if (!seen.opened) {
        seen.opened = true;
        auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            seen.texts.push_back(text);
            const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            // A separator is recorded as the separator flag alone; any other entry keeps only its
            // checked, grayed and popup bits, so the test can compare whole values.
            seen.states.push_back((state & MF_SEPARATOR) ? MF_SEPARATOR
                                                         : state & (MF_CHECKED | MF_GRAYED | MF_POPUP));
        }
        ::PostMessageW(menuWindow, sys::WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menuWindow, sys::WM_KEYDOWN, VK_DOWN, 0);
        return;
    }
    ::KillTimer(nullptr, timer);
    // By the second tick the highlight of the disabled entry has had time to show its tip. Its
    // access key D then picks the first entry, which reaches the dialog as kDtr.
    if (HWND tooltip = FindVisible(TOOLTIPS_CLASSW)) seen.tip = TipText(tooltip);
    ::PostMessageW(menuWindow, sys::WM_CHAR, L'd', 0);
}

void PressShift(bool down) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // Only the Shift byte changes, and 0x80 marks it down; the rest of the thread's key state is
    // kept, so the control's own check sees Shift held for the Shift+F10 case.
    keys[sys::VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

struct Trigger {
    const char* name;
    int control;
    UINT message;
    WPARAM key;
    bool shift;
};

TEST(WinContextMenu, OpensByMouseMenuKeyAndShiftF10ShowsTheEntriesAndTheirTipsAndSendsTheChoice) {
    ToolkitSession session;
    const Trigger triggers[] = {
        {"right button on the button", kButton, WM_RBUTTONUP, 0, false},
        {"right button on the list", kList, WM_RBUTTONUP, 0, false},
        {"menu key", kButton, sys::WM_KEYDOWN, sys::VK_APPS, false},
        {"Shift+F10", kList, sys::WM_SYSKEYDOWN, VK_F10, true},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        MenuDialog dialog;
        ASSERT_TRUE(dialog.Create());
        int asked = 0;
        SetContextMenuExtras(*dialog.GetDlgItem(trigger.control), [&] {
            ++asked;
            return Entries();
        });
        Seen seen;
        g_seen = &seen;
        PressShift(trigger.shift);
        ::SetTimer(nullptr, 0, 50, DriveMenu);
        HWND control = dialog.GetDlgItem(trigger.control)->Core()->hwnd;
        ::SendMessageW(control, trigger.message, trigger.key, MAKELPARAM(5, 5));
        PressShift(false);
        g_seen = nullptr;
        // The entries are asked for once each time the menu opens, not once per entry.
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.texts, (std::vector<std::wstring>{L"DTR 有效(&D)", L"发送中断信号(&B)", L"",
                                                         L"复位脉冲设置(&U)"}));
        EXPECT_EQ(seen.states,
                  (std::vector<UINT>{MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP}));
        EXPECT_EQ(seen.tip, L"串口未打开");
        // Only the access-key choice arrives; the disabled entry and the submenu's entry send
        // nothing.
        EXPECT_EQ(dialog.commands, std::vector<int>{kDtr});
    }
}

TEST(WinContextMenu, OtherKeysAndControlsWithoutEntriesOpenNothing) {
    ToolkitSession session;
    MenuDialog dialog;
    ASSERT_TRUE(dialog.Create());
    int asked = 0;
    SetContextMenuExtras(*dialog.GetDlgItem(kButton), [&] {
        ++asked;
        return std::vector<MenuEntry>{};
    });
    HWND button = dialog.GetDlgItem(kButton)->Core()->hwnd;
    HWND list = dialog.GetDlgItem(kList)->Core()->hwnd;
    ::SendMessageW(button, sys::WM_SYSKEYDOWN, VK_F10, 0);  // F10 without Shift
    // F10 without Shift does not even ask for entries.
    EXPECT_EQ(asked, 0);
    ::SendMessageW(button, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));  // no entries today
    // Entries were asked for, but an empty list opens no menu.
    EXPECT_EQ(asked, 1);
    ::SendMessageW(list, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));  // no extras at all
    EXPECT_EQ(asked, 1);
}

}  // namespace
