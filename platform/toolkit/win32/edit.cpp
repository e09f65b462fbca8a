/*
 * Edit's calls on Windows. The receive display control is asked directly, and it counts in bytes
 * itself. For the system's edits, positions are converted between the toolkit's code page 936 byte
 * offsets and the system's UTF-16 units by reading the whole text on each call. A core that is
 * neither kind does nothing and gives 0.
 */
#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/toolkit/edit.h"
#include "platform/toolkit/win32/receive_display_control.h"

namespace platform::toolkit {

namespace {

// The limit set when the caller asks for zero or less.
constexpr int kLargestLimit = 0x7FFFFFFE;

// Null when there is no core or its kind is neither edit kind, so the calls below do nothing on
// other controls.
HWND EditOf(const std::shared_ptr<detail::WindowCore>& core) {
    const bool isEdit = core && (core->kind == ControlKind::Edit ||
                                 core->kind == ControlKind::MultiLineEdit);
    return isEdit ? core->hwnd : nullptr;
}

std::wstring TextOf(HWND edit) {
    // One extra unit leaves room for the terminating null, and the text is then cut to the count
    // GetWindowTextW reports as copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The receive display answers in bytes itself (a text of gigabytes is never
// made UTF-16 whole); nullptr for any other control.
detail::ReceiveDisplayControl* DisplayOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? detail::DisplayOf(core->hwnd) : nullptr;
}

// Only the upper bound is clamped: a 64-bit count above the largest int becomes the largest int.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::min<std::int64_t>(value, 0x7FFFFFFF));
}

// The system's positions count UTF-16 units, ours code page 936 bytes.
int ByteOffset(const std::wstring& text, std::size_t unitIndex) {
    // An index past the end counts as the end. For example, L"a中b" at unit 2 converts "a中", which
    // gives 1 + 2 = 3 bytes.
    unitIndex = std::min(unitIndex, text.size());
    return static_cast<int>(platform::win32::cp936FromWide({text.data(), unitIndex}).size());
}

// The unit at which byte offset `offset` falls (a byte inside a character
// counts as that character's end); -1 and offsets past the end give the end.
std::size_t UnitIndex(const std::wstring& text, int offset) {
    // Example: in L"a中b", offset 2 falls inside 中. At i=0, bytes is 0 and becomes 1; at i=1, it is
    // 1 and becomes 3; at i=2, 3 >= 2, so the result is 2, the end of 中. Offset 3 also gives 2.
    if (offset < 0) return text.size();
    int bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes >= offset) return i;
        bytes += static_cast<int>(platform::win32::cp936FromWide({&text[i], 1}).size());
    }
    return text.size();
}

}  // namespace

void Edit::LimitText(int maxChars) {
    // A limit of zero or less sets the largest limit instead.
    if (HWND edit = EditOf(core_))
        ::SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(maxChars <= 0 ? kLargestLimit
                                                                                : maxChars), 0);
}

int Edit::GetLimitText() const {
    HWND edit = EditOf(core_);
    return edit ? static_cast<int>(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)) : 0;
}

void Edit::SetSel(int start, int end, bool noScroll) {
    if (auto* display = DisplayOf(core_)) return display->Select(start, end, noScroll);
    HWND edit = EditOf(core_);
    if (!edit) return;
    // A negative start means no selection: the current selection collapses onto its end.
    if (start < 0) {
        // No selection; the caret stays where the selection ended.
        DWORD from = 0, to = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                       reinterpret_cast<LPARAM>(&to));
        ::SendMessageW(edit, EM_SETSEL, to, to);
    } else {
        // Both offsets are mapped on the same snapshot of the text, so an end of -1 becomes the
        // text's end.
        const std::wstring text = TextOf(edit);
        ::SendMessageW(edit, EM_SETSEL, UnitIndex(text, start),
                       static_cast<LPARAM>(UnitIndex(text, end)));
    }
    // Either branch scrolls the caret into view unless noScroll is set; the display handles its
    // own scrolling above.
    if (!noScroll) ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void Edit::GetSel(int& start, int& end) const {
    // Both stay 0 when the control is neither the display nor an edit.
    start = end = 0;
    if (auto* display = DisplayOf(core_)) {
        std::int64_t from = 0, to = 0;
        display->Selection(from, to);
        start = ClampToInt(from);
        end = ClampToInt(to);
        return;
    }
    HWND edit = EditOf(core_);
    if (!edit) return;
    DWORD from = 0, to = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const std::wstring text = TextOf(edit);
    // EM_GETSEL gives UTF-16 units, which are turned into byte offsets over the current text.
    start = ByteOffset(text, from);
    end = ByteOffset(text, to);
}

void Edit::ReplaceSel(const std::string& text, bool canUndo) {
    if (auto* display = DisplayOf(core_)) return display->ReplaceSel(text);
    HWND edit = EditOf(core_);
    if (!edit) return;
    std::wstring wide = platform::win32::wideFromCp936(text);
    // Only a multi-line edit gets the text passed through WithLineBreaks; canUndo goes to the
    // system as wParam.
    if (IsMultiLine()) wide = detail::WithLineBreaks(wide);
    ::SendMessageW(edit, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Edit::ScrollCaret() {
    if (auto* display = DisplayOf(core_)) return display->ScrollCaret();
    if (HWND edit = EditOf(core_)) ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

int Edit::GetLineCount() const {
    if (auto* display = DisplayOf(core_)) return ClampToInt(display->LineCount());
    HWND edit = EditOf(core_);
    return edit ? static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0)) : 0;
}

void Edit::SetReadOnly(bool readOnly) {
    if (HWND edit = EditOf(core_)) ::SendMessageW(edit, EM_SETREADONLY, readOnly, 0);
}

bool Edit::IsMultiLine() const {
    // Unlike EditOf, this also requires the core to have a window handle.
    return core_ && core_->hwnd && core_->kind == ControlKind::MultiLineEdit;
}

}  // namespace platform::toolkit
