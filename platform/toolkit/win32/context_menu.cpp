#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/win32/control_menu.h"

// A combo box or a button gets a menu of the program's entries alone; an
// edit given entries gets a menu of its own made here, the system edit's
// entries first and the program's after a separator (the system edit's own
// menu cannot take entries). The control is subclassed: the right button
// (the system's WM_CONTEXTMENU), the menu key and Shift+F10 open the menu.
// The keys are taken when they go down and their release is kept from the
// system, which would otherwise make a second WM_CONTEXTMENU of it.
//
// The menu is tracked with the control as its owner, so the control sees
// WM_MENUSELECT and shows the tip of the entry under the pointer or the
// keyboard's highlight in a tracking tooltip beside the entry. The chosen
// entry comes back from TrackPopupMenuEx and goes to the dialog as a
// WM_COMMAND with code 0; the control and the dialog may be gone by then
// (a command of an earlier entry closed them), so they are looked up again.

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

constexpr UINT_PTR kSubclassId = 2;

struct OpenMenu {
    std::map<UINT, std::wstring> tips;  // entry id → its tip
    HWND tooltip = nullptr;
    TTTOOLINFOW tool{};
};
OpenMenu* g_open = nullptr;  // the menu being tracked (one at a time)

std::wstring Wide(const std::string& text) { return platform::win32::wideFromCp936(text); }

HMENU MakeMenu(const std::vector<MenuEntry>& entries, OpenMenu& open) {
    HMENU menu = ::CreatePopupMenu();
    for (const MenuEntry& entry : entries) {
        if (entry.text.empty() && entry.submenu.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (entry.enabled ? 0 : MF_GRAYED);
        const std::wstring text = Wide(entry.text);
        if (!entry.submenu.empty()) {
            HMENU sub = MakeMenu(entry.submenu, open);
            ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
            continue;
        }
        if (entry.checked) flags |= MF_CHECKED;
        ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(static_cast<UINT>(entry.id)), text.c_str());
        if (!entry.tip.empty()) open.tips[static_cast<UINT>(entry.id)] = Wide(entry.tip);
    }
    return menu;
}

HWND MakeTooltip(HWND owner, OpenMenu& open) {
    HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, owner,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!tip) return nullptr;
    open.tool.cbSize = sizeof(open.tool);
    open.tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    open.tool.hwnd = owner;
    open.tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&open.tool));
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);
    return tip;
}

void HideTip(OpenMenu& open) {
    if (open.tooltip)
        ::SendMessageW(open.tooltip, TTM_TRACKACTIVATE, FALSE,
                       reinterpret_cast<LPARAM>(&open.tool));
}

// WM_MENUSELECT: the entry under the pointer or the keyboard's highlight.
void OnMenuSelect(WPARAM wParam, LPARAM lParam) {
    if (!g_open) return;
    OpenMenu& open = *g_open;
    const UINT item = LOWORD(wParam);
    const UINT flags = HIWORD(wParam);
    auto menu = reinterpret_cast<HMENU>(lParam);
    const auto found = open.tips.find(item);
    if (!menu || (flags & MF_POPUP) || (flags & MF_SEPARATOR) || found == open.tips.end() ||
        !open.tooltip) {
        HideTip(open);
        return;
    }
    RECT rect{};
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (::GetMenuItemID(menu, i) == item) ::GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &rect);
    open.tool.lpszText = const_cast<wchar_t*>(found->second.c_str());
    ::SendMessageW(open.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&open.tool));
    ::SendMessageW(open.tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(rect.right + 2, rect.top));
    ::SendMessageW(open.tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&open.tool));
}

void SendCommand(const std::weak_ptr<detail::WindowCore>& control, UINT id) {
    auto core = control.lock();
    if (!core || !core->Alive() || !core->parent || !core->parent->Alive()) return;
    detail::Dispatch(*core->parent, sys::WM_COMMAND, MakeWParam(id, 0), 0);
}

// The menu's entries: the control's own, then the program's after a
// separator.
std::vector<MenuEntry> EntriesOf(detail::WindowCore& core, const std::vector<MenuEntry>& own) {
    std::vector<MenuEntry> entries = own;
    if (!core.menuExtras) return entries;
    std::vector<MenuEntry> extras = detail::Guarded<std::vector<MenuEntry>>(
        [&] { return core.menuExtras(); }, std::vector<MenuEntry>{});
    if (!extras.empty() && !entries.empty()) entries.push_back(MenuEntry::Separator());
    entries.insert(entries.end(), extras.begin(), extras.end());
    return entries;
}

UINT ShowMenu(const std::shared_ptr<detail::WindowCore>& core, POINT at,
              const std::vector<MenuEntry>& own) {
    if (g_open) return 0;
    const std::vector<MenuEntry> entries = EntriesOf(*core, own);
    if (entries.empty()) return 0;
    HWND owner = core->hwnd;
    OpenMenu open;
    HMENU menu = MakeMenu(entries, open);
    if (!open.tips.empty()) open.tooltip = MakeTooltip(owner, open);
    g_open = &open;
    const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, owner,
        nullptr));
    g_open = nullptr;
    if (open.tooltip) ::DestroyWindow(open.tooltip);
    ::DestroyMenu(menu);
    if (chosen == 0) return 0;
    const bool ownEntry = std::any_of(own.begin(), own.end(), [&](const MenuEntry& entry) {
        return static_cast<UINT>(entry.id) == chosen;
    });
    if (ownEntry) return core->Alive() ? chosen : 0;
    SendCommand(core, chosen);
    return 0;
}

// The core of a control, shared: its owners keep it, and a shared copy keeps
// it through the menu.
std::shared_ptr<detail::WindowCore> SharedCoreOf(HWND hwnd) {
    detail::WindowCore* raw = detail::CoreOf(hwnd);
    if (!raw || raw->hwnd != hwnd || !raw->parent) return nullptr;
    for (const auto& child : raw->parent->children)
        if (child.get() == raw) return child;
    return nullptr;
}

// The system's own edit control; a control of ours made in an edit's place
// in a template (the receive display) has a menu of its own.
bool IsSystemEdit(const detail::WindowCore& core) {
    if (core.kind != ControlKind::Edit && core.kind != ControlKind::MultiLineEdit) return false;
    wchar_t name[16] = {};
    ::GetClassNameW(core.hwnd, name, 16);
    return ::lstrcmpiW(name, L"Edit") == 0;
}

// The system edit's own entries, as it enables them; the ids lie above any
// of the program's commands.
enum EditCommand : UINT {
    kEditUndo = 0xFF21,
    kEditCut,
    kEditCopy,
    kEditPaste,
    kEditDelete,
    kEditSelectAll,
};

std::vector<MenuEntry> EditEntries(HWND edit) {
    DWORD from = 0, to = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const bool selected = from != to;
    const bool writable = !(::GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
    const auto length = static_cast<DWORD>(::GetWindowTextLengthW(edit));
    const auto entry = [](UINT id, const char* text, bool enabled) {
        MenuEntry made;
        made.id = static_cast<int>(id);
        made.text = text;
        made.enabled = enabled;
        return made;
    };
    return {entry(kEditUndo, "\xB3\xB7\xCF\xFB(&U)",
                  writable && ::SendMessageW(edit, EM_CANUNDO, 0, 0)),  // 撤消
            MenuEntry::Separator(),
            entry(kEditCut, "\xBC\xF4\xC7\xD0(&T)", writable && selected),  // 剪切
            entry(kEditCopy, "\xB8\xB4\xD6\xC6(&C)", selected),             // 复制
            entry(kEditPaste, "\xD5\xB3\xCC\xF9(&P)",                       // 粘贴
                  writable && ::IsClipboardFormatAvailable(CF_UNICODETEXT)),
            entry(kEditDelete, "\xC9\xBE\xB3\xFD(&D)", writable && selected),  // 删除
            MenuEntry::Separator(),
            entry(kEditSelectAll, "\xC8\xAB\xD1\xA1(&A)",  // 全选
                  length > 0 && !(from == 0 && to >= length))};
}

// Through the edit's own messages, so that it raises its notices as when
// the user types.
void RunEditCommand(HWND edit, UINT command) {
    switch (command) {
        case kEditUndo: ::SendMessageW(edit, WM_UNDO, 0, 0); break;
        case kEditCut: ::SendMessageW(edit, WM_CUT, 0, 0); break;
        case kEditCopy: ::SendMessageW(edit, WM_COPY, 0, 0); break;
        case kEditPaste: ::SendMessageW(edit, WM_PASTE, 0, 0); break;
        case kEditDelete: ::SendMessageW(edit, WM_CLEAR, 0, 0); break;
        case kEditSelectAll: ::SendMessageW(edit, EM_SETSEL, 0, -1); break;
        default: break;
    }
}

bool IsMenuKey(WPARAM key) {
    return key == VK_APPS || (key == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000) &&
                              !(::GetKeyState(VK_CONTROL) & 0x8000));
}

LRESULT CALLBACK ControlMenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
    switch (message) {
    case WM_CONTEXTMENU:
    case sys::WM_KEYDOWN:
    case sys::WM_SYSKEYDOWN: {
        const bool byKey = message != WM_CONTEXTMENU;
        if (byKey && !IsMenuKey(wParam)) break;
        const std::shared_ptr<detail::WindowCore> core = SharedCoreOf(hwnd);
        if (!core) break;
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (byKey || lParam == static_cast<LPARAM>(-1)) {
            // From the keyboard: below the control's left edge.
            RECT rect{};
            ::GetWindowRect(hwnd, &rect);
            at = {rect.left, rect.bottom};
        }
        if (!IsSystemEdit(*core)) {
            ShowMenu(core, at, {});
            return 0;
        }
        ::SetFocus(hwnd);  // as the system edit does: its commands act on it
        const UINT chosen = ShowMenu(core, at, EditEntries(hwnd));
        if (chosen != 0 && core->Alive()) RunEditCommand(hwnd, chosen);
        return 0;
    }
    case sys::WM_KEYUP:
    case sys::WM_SYSKEYUP:
        if (wParam == VK_APPS || wParam == VK_F10) return 0;
        break;
    case WM_MENUSELECT:
        OnMenuSelect(wParam, lParam);
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, ControlMenuProc, kSubclassId);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

bool TakesProgramEntries(const detail::WindowCore& core) {
    const ControlKind kind = core.kind;
    return kind == ControlKind::PushButton || kind == ControlKind::AutoCheckBox ||
           kind == ControlKind::DropDownList || IsSystemEdit(core);
}

}  // namespace

void SetContextMenuExtras(Window& control, MenuExtras extras) {
    const auto& core = control.Core();
    if (!core || !core->Alive()) return;
    const bool first = !core->menuExtras;
    core->menuExtras = std::move(extras);
    if (first && core->menuExtras && core->type == detail::CoreType::Control &&
        TakesProgramEntries(*core))
        ::SetWindowSubclass(core->hwnd, ControlMenuProc, kSubclassId, 0);
}

}  // namespace platform::toolkit

namespace platform::toolkit::detail {

UINT TrackControlMenu(HWND control, POINT at, const std::vector<MenuEntry>& own) {
    const std::shared_ptr<WindowCore> core = SharedCoreOf(control);
    return core ? ShowMenu(core, at, own) : 0;
}

void OnControlMenuSelect(WPARAM wParam, LPARAM lParam) { OnMenuSelect(wParam, lParam); }

std::wstring OpenMenuEntryTip(UINT id) {
    if (!g_open) return {};
    const auto found = g_open->tips.find(id);
    return found == g_open->tips.end() ? std::wstring() : found->second;
}

}  // namespace platform::toolkit::detail
