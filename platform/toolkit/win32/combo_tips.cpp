// A drop-down list's entry tips. One tooltip control per list, made when
// the first tip is set, with two tools: the closed box and the dropped list
// (a window of its own that the system makes with the box). Both ask for
// their text when they show it (LPSTR_TEXTCALLBACK), so the tip is always
// that of the entry selected, or under the mouse, at that moment. While the
// list is dropped, moving onto another entry refreshes a tip already shown.
#include "platform/toolkit/win32/window_core.h"

namespace platform::toolkit::detail {

namespace {

constexpr UINT_PTR kSubclassId = 3;
constexpr int kNoEntry = -1;

HWND DroppedListOf(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return ::GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

// The entry of the dropped list under the mouse, or kNoEntry.
int EntryUnderMouse(HWND list) {
    POINT at{};
    if (!::GetCursorPos(&at) || !::ScreenToClient(list, &at)) return kNoEntry;
    const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    return HIWORD(hit) ? kNoEntry : LOWORD(hit);
}

const std::wstring* TipOf(const WindowCore& core, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= core.itemTips.size()) return nullptr;
    const std::wstring& tip = core.itemTips[static_cast<std::size_t>(index)];
    return tip.empty() ? nullptr : &tip;
}

// TTN_GETDISPINFO from the tooltip: the text for the tool about to show.
void AnswerTipText(const WindowCore& core, HWND combo, NMTTDISPINFOW& info) {
    static wchar_t none[] = L"";
    HWND tool = reinterpret_cast<HWND>(info.hdr.idFrom);
    const int index = tool == combo ? static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0))
                                    : EntryUnderMouse(tool);
    const std::wstring* tip = TipOf(core, index);
    info.lpszText = tip ? const_cast<wchar_t*>(tip->c_str()) : none;
    info.hinst = nullptr;
}

LRESULT CALLBACK ComboTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    WindowCore* core = CoreOf(hwnd);
    if (message == WM_NOTIFY && core && core->hwnd == hwnd) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_GETDISPINFOW && header->hwndFrom == core->tipWindow) {
            AnswerTipText(*core, hwnd, *reinterpret_cast<NMTTDISPINFOW*>(lParam));
            return 0;
        }
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, &ComboTipProc, kSubclassId);
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// The dropped list: a tip shown for one entry follows the mouse to the next.
LRESULT CALLBACK ListTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR tipAddress) {
    static int lastEntry = kNoEntry;
    if (message == WM_MOUSEMOVE) {
        const int entry = EntryUnderMouse(hwnd);
        HWND tip = reinterpret_cast<HWND>(tipAddress);
        if (entry != lastEntry && ::IsWindowVisible(tip)) ::SendMessageW(tip, TTM_UPDATE, 0, 0);
        lastEntry = entry;
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, &ListTipProc, kSubclassId);
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void AddTool(HWND tip, HWND combo, HWND tool) {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = combo;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

void ShowItemTips(WindowCore& combo) {
    if (combo.tipWindow || !combo.Alive()) return;
    HWND box = combo.hwnd;
    HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                 ::GetAncestor(box, GA_ROOT), nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (!tip) return;
    combo.tipWindow = tip;
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);
    ::SetWindowSubclass(box, &ComboTipProc, kSubclassId, 0);
    AddTool(tip, box, box);
    if (HWND list = DroppedListOf(box)) {
        AddTool(tip, box, list);
        ::SetWindowSubclass(list, &ListTipProc, kSubclassId, reinterpret_cast<DWORD_PTR>(tip));
    }
}

}  // namespace platform::toolkit::detail
