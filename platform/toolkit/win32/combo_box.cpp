/*
 * Drives a drop-down list control through its CB_ messages and turns the system's selection
 * notices during a drop into a single change notice. Every ComboBox call gets its window only when
 * the core is a DropDownList, so other cores get CB_ERR, zero or empty results. Insert, delete,
 * reset and SetItemTip keep the core's itemTips index-aligned with the entries. HoldComboNotice
 * tracks listDrop and picked and posts ComboClosedMessage at close-up. FinishComboDrop, given that
 * message's lParam, then raises the held CBN_SELCHANGE once.
 */
#include "platform/toolkit/win32/window_core.h"

#include <string>
#include <utility>

#include "platform/toolkit/combo_box.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

HWND ComboOf(const std::shared_ptr<detail::WindowCore>& core) {
    return (core && core->kind == ControlKind::DropDownList) ? core->hwnd : nullptr;
}

LRESULT Send(HWND combo, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return ::SendMessageW(combo, message, w, l);
}

}  // namespace

namespace detail {

namespace {

// Returns null for any other control, and for a window whose core belongs to another window, so
// those notices are never held.
WindowCore* ListCoreOf(LPARAM control) {
    HWND hwnd = reinterpret_cast<HWND>(control);
    WindowCore* core = hwnd ? CoreOf(hwnd) : nullptr;
    const bool isList = core && core->hwnd == hwnd && core->kind == ControlKind::DropDownList;
    return isList ? core : nullptr;
}

}  // namespace

// Registered on the first call and kept in the static, so every call returns the same id.
UINT ComboClosedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"telvarindo.list-closed");
    return message;
}

// The system notifies each move of the selection inside a dropped list,
// and the pick made with the mouse only after the list has closed. The
// user's choice is the entry the list closes on: it is raised once, when
// the close has been served, whatever the order of the system's notices.
bool HoldComboNotice(WindowCore& dialog, WPARAM wParam, LPARAM lParam) {
    WindowCore* list = ListCoreOf(lParam);
    if (!list) return false;
    using Drop = WindowCore::ListDrop;
    // Example: drop the list, arrow down twice and click. DROPDOWN sets Dropped, and each
    // SELCHANGE sets picked and is held. CLOSEUP sets Closing and posts, and FinishComboDrop then
    // raises one change.
    switch (HIWORD(wParam)) {
        case CBN_DROPDOWN:
            list->listDrop = Drop::Dropped;
            list->picked = false;
            return false;
        case sys::CBN_SELCHANGE:
            if (list->listDrop == Drop::Closed) return false;
            list->picked = true;
            return true;
        case CBN_SELENDOK:  // Enter or a click on the entry already chosen
            // Marks a pick even though the selection did not move, so the close still raises a
            // change.
            if (list->listDrop == Drop::Dropped) list->picked = true;
            return false;
        case CBN_CLOSEUP:
            // Closing keeps SELCHANGE notices that come after the close-up held until the posted
            // message is served.
            list->listDrop = Drop::Closing;
            ::PostMessageW(dialog.hwnd, ComboClosedMessage(), 0, lParam);
            return false;
        default:
            return false;
    }
}

void FinishComboDrop(WindowCore& dialog, LPARAM combo) {
    WindowCore* list = ListCoreOf(combo);
    if (!list || list->listDrop != WindowCore::ListDrop::Closing) return;
    list->listDrop = WindowCore::ListDrop::Closed;
    // Clears picked in every case; a drop that ended without a pick raises nothing.
    if (!std::exchange(list->picked, false)) return;
    const WPARAM notice = MAKEWPARAM(static_cast<WORD>(list->id), sys::CBN_SELCHANGE);
    Dispatch(dialog, sys::WM_COMMAND, notice, combo);
}

}  // namespace detail

int ComboBox::InsertString(int index, const std::string& text) {
    HWND combo = ComboOf(core_);
    if (!combo) return CB_ERR;
    const int count = GetCount();
    // An out-of-range index appends: with 3 entries, both -1 and 7 insert at 3.
    if (index < 0 || index > count) index = count;
    const std::wstring wide = platform::win32::wideFromCp936(text);
    const LRESULT at = Send(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(wide.c_str()));
    if (at < 0) return CB_ERR;
    auto& tips = core_->itemTips;
    // Fits the tips to the old count before inserting at `at`, the position the control reported,
    // which can differ from index.
    tips.resize(static_cast<std::size_t>(count));
    tips.insert(tips.begin() + static_cast<std::ptrdiff_t>(at), std::wstring());
    return static_cast<int>(at);
}

int ComboBox::DeleteString(int index) {
    HWND combo = ComboOf(core_);
    if (!combo || index < 0 || index >= GetCount()) return CB_ERR;
    // The selection follows its entry, and goes with it, whatever the
    // system's list does on its own.
    const int selected = GetCurSel();
    const LRESULT left = Send(combo, CB_DELETESTRING, static_cast<WPARAM>(index));
    auto& tips = core_->itemTips;
    if (static_cast<std::size_t>(index) < tips.size())
        tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(index));
    // Example: with entry 4 selected, deleting 2 reselects 3, while deleting 4 clears the
    // selection.
    if (selected == index)
        SetCurSel(-1);
    else if (selected > index)
        SetCurSel(selected - 1);
    return left < 0 ? CB_ERR : static_cast<int>(left);
}

void ComboBox::ResetContent() {
    if (HWND combo = ComboOf(core_)) {
        Send(combo, CB_RESETCONTENT);
        core_->itemTips.clear();
    }
}

int ComboBox::GetCount() const {
    HWND combo = ComboOf(core_);
    return combo ? static_cast<int>(Send(combo, CB_GETCOUNT)) : 0;
}

int ComboBox::GetCurSel() const {
    HWND combo = ComboOf(core_);
    const LRESULT selected = combo ? Send(combo, CB_GETCURSEL) : sys::CB_ERR;
    return selected < 0 ? CB_ERR : static_cast<int>(selected);
}

int ComboBox::SetCurSel(int index) {
    HWND combo = ComboOf(core_);
    if (!combo) return CB_ERR;
    // CB_SETCURSEL raises no CBN_SELCHANGE; an index out of range clears.
    const bool inRange = index >= 0 && index < GetCount();
    // With 3 entries, SetCurSel(3) clears the selection and returns CB_ERR.
    Send(combo, CB_SETCURSEL, static_cast<WPARAM>(inRange ? index : -1));
    return inRange ? index : CB_ERR;
}

std::string ComboBox::GetLBText(int index) const {
    HWND combo = ComboOf(core_);
    if (!combo || index < 0 || index >= GetCount()) return {};
    const LRESULT length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) return {};
    // The length excludes the terminator, so one more is allocated.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(text.data()));
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return platform::win32::cp936FromWide(text);
}

void ComboBox::SetItemTip(int index, const std::string& text) {
    HWND combo = ComboOf(core_);
    if (!combo || index < 0 || index >= GetCount()) return;
    auto& tips = core_->itemTips;
    // Grows the tips to the entry count, so entries that have no tip get an empty one.
    tips.resize(static_cast<std::size_t>(GetCount()));
    tips[static_cast<std::size_t>(index)] = platform::win32::wideFromCp936(text);
    // The tooltip is made on the first nonempty tip; clearing a tip leaves it in place.
    if (!text.empty()) detail::ShowItemTips(*core_);
}

std::string ComboBox::GetItemTip(int index) const {
    HWND combo = ComboOf(core_);
    if (!combo || index < 0 || static_cast<std::size_t>(index) >= core_->itemTips.size()) return {};
    return platform::win32::cp936FromWide(core_->itemTips[static_cast<std::size_t>(index)]);
}

}  // namespace platform::toolkit
