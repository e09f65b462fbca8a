// The receive display on Windows, for now: the system's multi-line edit,
// read-only, under the class name the templates give it (a superclass of
// EDIT), fed with the bytes of the content the program shows. The edit
// holds the text a second time (as UTF-16, lone CR and LF made CR LF) and
// appends at the cost of its own ReplaceSel, so it is meant for the tests'
// and a user's ordinary amounts, not gigabytes; the display of our own,
// painted with GDI, takes its place later.
//
// With a content shown, lengths, ranges and positions are the content's
// bytes (what is saved is what was received, not the edit's form of it);
// selections are mapped to the edit's form and back.
#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <climits>

#include "platform/toolkit/receive_display.h"
#include "platform/toolkit/win32/custom_controls.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

WNDPROC g_editProc = nullptr;

LRESULT CALLBACK ReceiveProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The edit reads its style as it is made: a display is a read-only
        // multi-line edit whatever the template gives it.
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        create->style |= ES_MULTILINE | sys::ES_READONLY | sys::ES_AUTOVSCROLL | ES_NOHIDESEL;
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, create->style);
    }
    return ::CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
}

std::string ReadContent(const DisplayContent& content, TextPos from, TextPos to) {
    std::string bytes(static_cast<std::size_t>(std::max<TextPos>(0, to - from)), '\0');
    if (!bytes.empty()) content.Read(from, bytes.data(), bytes.size());
    return bytes;
}

// The edit's form of bytes: what SetWindowText would give the edit.
std::wstring EditForm(const std::string& bytes) {
    return detail::WithLineBreaks(platform::win32::wideFromCp936(bytes));
}

// Content position → the edit's unit index, and back (the first position
// whose edit form reaches the unit).
std::size_t EditUnitOf(const DisplayContent& content, TextPos pos) {
    return EditForm(ReadContent(content, 0, pos)).size();
}

TextPos ContentPosOf(const DisplayContent& content, TextPos size, std::size_t unit) {
    TextPos low = 0, high = size;
    while (low < high) {
        const TextPos middle = low + (high - low) / 2;
        if (EditUnitOf(content, middle) < unit)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int ClampToInt(TextPos value) {
    return static_cast<int>(std::clamp<TextPos>(value, -1, INT_MAX));
}

void SetEditSel(HWND edit, std::size_t from, std::size_t to, bool noScroll) {
    ::SendMessageW(edit, EM_SETSEL, from, static_cast<LPARAM>(to));
    if (!noScroll) ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void RegisterReceiveDisplayClass() {
    const std::wstring name = platform::win32::wideFromCp936(kReceiveDisplayClass);
    WNDCLASSEXW edit{};
    edit.cbSize = sizeof edit;
    if (!::GetClassInfoExW(nullptr, L"EDIT", &edit)) return;
    g_editProc = edit.lpfnWndProc;
    edit.lpfnWndProc = ReceiveProc;
    edit.hInstance = ::GetModuleHandleW(nullptr);
    edit.lpszClassName = name.c_str();
    ::RegisterClassExW(&edit);  // fails harmlessly when registered before
    detail::RegisterCustomControl(kReceiveDisplayClass,
                                  {ControlKind::MultiLineEdit,
                                   [] { return std::make_unique<ReceiveDisplay>(); }});
}

TextPos ReceiveDisplay::GetTextLength() const {
    if (!IsWindow()) return 0;
    if (core_->shownContent) return core_->shownSize;
    return GetWindowTextLength();
}

void ReceiveDisplay::SetSelection(TextPos start, TextPos end, bool noScroll) {
    if (!IsWindow()) return;
    const auto& content = core_->shownContent;
    if (!content || start < 0) return SetSel(ClampToInt(start), ClampToInt(end), noScroll);
    const TextPos size = core_->shownSize;
    const TextPos to = (end < 0 || end > size) ? size : end;
    SetEditSel(core_->hwnd, EditUnitOf(*content, std::min(start, size)), EditUnitOf(*content, to),
               noScroll);
}

void ReceiveDisplay::GetSelection(TextPos& start, TextPos& end) const {
    start = end = 0;
    if (!IsWindow()) return;
    const auto& content = core_->shownContent;
    if (!content) {
        int from = 0, to = 0;
        GetSel(from, to);
        start = from;
        end = to;
        return;
    }
    DWORD from = 0, to = 0;
    ::SendMessageW(core_->hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                   reinterpret_cast<LPARAM>(&to));
    start = ContentPosOf(*content, core_->shownSize, from);
    end = ContentPosOf(*content, core_->shownSize, to);
}

std::string ReceiveDisplay::GetTextRange(TextPos from, TextPos to) const {
    const TextPos size = GetTextLength();
    from = std::clamp<TextPos>(from, 0, size);
    to = std::clamp<TextPos>(to, from, size);
    if (!IsWindow() || from == to) return {};
    if (core_->shownContent) return ReadContent(*core_->shownContent, from, to);
    return GetWindowText().substr(static_cast<std::size_t>(from),
                                  static_cast<std::size_t>(to - from));
}

void ReceiveDisplay::ShowContent(std::shared_ptr<const DisplayContent> content) {
    if (!IsWindow()) return;
    const TextPos size = content ? content->Size() : 0;
    const std::wstring text = content ? EditForm(ReadContent(*content, 0, size)) : std::wstring();
    core_->shownContent = std::move(content);
    core_->shownSize = size;
    ::SetWindowTextW(core_->hwnd, text.c_str());
    SetEditSel(core_->hwnd, 0, 0, false);
}

void ReceiveDisplay::ContentAppended() {
    if (!IsWindow() || !core_->shownContent) return;
    const TextPos size = core_->shownContent->Size();
    if (size <= core_->shownSize) return;
    const DisplayContent& content = *core_->shownContent;
    std::wstring added = EditForm(ReadContent(content, core_->shownSize, size));
    // A CR LF split between two appends is one line break, already made of
    // the CR.
    if (core_->shownSize > 0 && ReadContent(content, core_->shownSize - 1, core_->shownSize) == "\r" &&
        added.starts_with(L"\r\n") && ReadContent(content, core_->shownSize, core_->shownSize + 1) == "\n")
        added.erase(0, 2);
    core_->shownSize = size;
    HWND edit = core_->hwnd;
    const auto end = static_cast<std::size_t>(::GetWindowTextLengthW(edit));
    SetEditSel(edit, end, end, true);
    // The edit raises EN_UPDATE and EN_CHANGE for it.
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace platform::toolkit
