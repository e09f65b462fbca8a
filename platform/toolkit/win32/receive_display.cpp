// The receive display's window class, its window procedure, the program's
// calls and ReceiveDisplay's 64-bit calls on Windows.
#include "platform/toolkit/win32/receive_display_control.h"

#include <algorithm>
#include <climits>

#include "platform/toolkit/win32/control_menu.h"
#include "platform/toolkit/win32/custom_controls.h"
#include "platform/toolkit/win32/window_core.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace detail {

namespace {

// The atom set by RegisterReceiveDisplayClass; while it is zero, DisplayOf recognizes no window.
ATOM g_displayClass = 0;

// The control object is made at WM_NCCREATE, kept in the window's extra pointer slot and deleted
// at WM_NCDESTROY. Any message arriving before creation, or after the slot is cleared, goes
// straight to DefWindowProcW.
LRESULT CALLBACK DisplayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* control = new ReceiveDisplayControl(hwnd);
        ::SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(control));
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ReceiveDisplayControl* control = DisplayOf(hwnd);
    if (!control) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // The slot is cleared before the delete, so a later message to this window finds no control.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, 0, 0);
        delete control;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return Guarded<LRESULT>([&] { return control->Handle(message, wParam, lParam); }, 0);
}

}  // namespace

// The class atom is checked first, so the extra bytes of a window of another class are never read
// as a control pointer.
ReceiveDisplayControl* DisplayOf(HWND hwnd) {
    if (!hwnd || !g_displayClass ||
        static_cast<ATOM>(::GetClassLongPtrW(hwnd, GCW_ATOM)) != g_displayClass)
        return nullptr;
    return reinterpret_cast<ReceiveDisplayControl*>(::GetWindowLongPtrW(hwnd, 0));
}

// --- the program's calls

void ReceiveDisplayControl::SetText(std::string_view text) {
    // Unlike ReplaceSel, this sends no EN_UPDATE or EN_CHANGE to the parent.
    view_.SetText(text);
    SyncScrollBar();
    RequestPaint();
}

void ReceiveDisplayControl::ShowContent(std::shared_ptr<const DisplayContent> content) {
    view_.ShowContent(std::move(content));
    SyncScrollBar();
    RequestPaint();
}

void ReceiveDisplayControl::Select(Pos start, Pos end, bool noScroll) {
    view_.Select(start, end, noScroll);
    AfterMove();
}

void ReceiveDisplayControl::ReplaceSel(std::string_view text) {
    view_.ReplaceSel(text);
    AfterMove();
    Raise(sys::EN_UPDATE);
    Raise(sys::EN_CHANGE);
}

void ReceiveDisplayControl::ContentAppended() {
    // When the view's ContentAppended returns false, nothing else happens: no scroll bar sync, no
    // paint and no notification.
    if (!view_.ContentAppended()) return;
    AfterMove();
    Raise(sys::EN_UPDATE);
    Raise(sys::EN_CHANGE);
}

void ReceiveDisplayControl::ScrollCaret() {
    view_.ScrollCaret();
    AfterMove();
}

void ReceiveDisplayControl::SelectAll() {
    view_.SelectAll();
    AfterMove();
}

// Every caret, selection or scroll change ends here: the scroll bar's state follows at once, and
// one paced paint is asked for.
void ReceiveDisplayControl::AfterMove() {
    SyncScrollBar();
    RequestPaint();
}

// Notifications go to the parent as a synchronous WM_COMMAND, with the control ID and code in
// wParam and the window in lParam, as an edit control's do. A window without a parent sends none.
void ReceiveDisplayControl::Raise(unsigned code) {
    HWND parent = ::GetParent(hwnd_);
    if (!parent) return;
    const int id = ::GetDlgCtrlID(hwnd_);
    ::SendMessageW(parent, sys::WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd_));
}

// --- messages

LRESULT ReceiveDisplayControl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam));
            // LOWORD(lParam) is WM_SETFONT's redraw flag; when it is set, the paint runs at once
            // instead of being paced.
            if (LOWORD(lParam)) PaintNow();
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case sys::WM_SIZE:
            ApplySize();
            return 0;
        case sys::WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills every pixel from its back buffer
        case WM_TIMER:
            // The frame and rewrap timers are killed on their first tick; the drag timer keeps
            // repeating until DragScroll, the button's release, a capture change or focus loss
            // kills it.
            if (wParam == kFrameTimer) {
                ::KillTimer(hwnd_, kFrameTimer);
                framePending_ = false;
                PaintNow();
            } else if (wParam == kRewrapTimer) {
                ::KillTimer(hwnd_, kRewrapTimer);
                ApplyWidth();
            } else if (wParam == kDragTimer) {
                DragScroll();
            }
            return 0;
        case WM_GETDLGCODE:
            // Tab, Enter and Esc stay the dialog's, as for a read-only edit.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            focused_ = true;
            ::CreateCaret(hwnd_, nullptr, 1, lineHeight_);
            PaintNow();  // places the caret
            ::ShowCaret(hwnd_);
            Raise(sys::EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            selecting_ = false;
            ::KillTimer(hwnd_, kDragTimer);
            ::DestroyCaret();
            RequestPaint();
            Raise(sys::EN_KILLFOCUS);
            return 0;
        case sys::WM_KEYDOWN:
        case sys::WM_SYSKEYDOWN:
            // Among system keys only F10 is handled here, as Shift+F10 opens the menu; every other
            // system key goes to DefWindowProcW.
            if (message == sys::WM_SYSKEYDOWN && wParam != VK_F10) break;
            if (OnKeyDown(wParam)) return 0;
            break;
        case sys::WM_KEYUP:
        case sys::WM_SYSKEYUP:
            // The menu keys' release would make a second WM_CONTEXTMENU.
            if (wParam == sys::VK_APPS || wParam == VK_F10) return 0;
            break;
        case sys::WM_CHAR:
            // Every character is taken here, so none reaches DefWindowProcW.
            return OnChar(wParam);
        case WM_VSCROLL:
            OnScroll(LOWORD(wParam));
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            OnMouse(message, wParam, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            selecting_ = false;
            ::KillTimer(hwnd_, kDragTimer);
            return 0;
        case WM_CONTEXTMENU: {
            // The coordinates are read as signed 16-bit values so that points on monitors left of
            // or above the primary keep their sign. An lParam of -1 means the menu key was used.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ShowMenu(at, lParam == -1);
            return 0;
        }
        case WM_MENUSELECT:
            // After the control menu has seen the selection, this falls through to DefWindowProcW.
            OnControlMenuSelect(wParam, lParam);
            break;
        case WM_COPY:
            Copy();
            return 0;
        case WM_GETTEXTLENGTH:
            // The length counts UTF-16 units of the whole text converted from code page 936, so it
            // can differ from Length(), which counts bytes.
            return static_cast<LRESULT>(platform::win32::wideFromCp936(Text()).size());
        case WM_GETTEXT: {
            const std::wstring text = platform::win32::wideFromCp936(Text());
            // A zero-size buffer gets nothing, not even a terminator. Otherwise at most wParam - 1
            // units are copied: with wParam 5 and a 10-unit text, 4 are copied, the terminator
            // goes at index 4, and 4 is returned.
            if (wParam == 0) return 0;
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            std::copy_n(text.data(), n, out);
            out[n] = L'\0';
            return static_cast<LRESULT>(n);
        }
        case WM_SETTEXT:
            // A null text empties the display.
            SetText(platform::win32::cp936FromWide(lParam ? reinterpret_cast<const wchar_t*>(lParam)
                                                          : L""));
            return TRUE;
        case EM_SETLIMITTEXT:
            limitText_ = static_cast<UINT>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return limitText_;
        case EM_SETREADONLY:
            return TRUE;  // read-only whatever is asked
        default:
            break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace detail

// Registers the window class and the custom control entry that has dialogs make a ReceiveDisplay
// acting as a multi-line edit. CS_DBLCLKS is needed for double-click word selection, and
// cbWndExtra holds the control pointer.
void RegisterReceiveDisplayClass() {
    const std::wstring name = platform::win32::wideFromCp936(kReceiveDisplayClass);
    WNDCLASSEXW display{};
    display.cbSize = sizeof display;
    display.style = CS_DBLCLKS;
    display.lpfnWndProc = detail::DisplayProc;
    display.cbWndExtra = sizeof(void*);
    display.hInstance = ::GetModuleHandleW(nullptr);
    display.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32513));  // IDC_IBEAM
    display.lpszClassName = name.c_str();
    const ATOM atom = ::RegisterClassExW(&display);
    // When registration fails because the class already exists, its atom is looked up so that
    // DisplayOf still recognizes its windows; GetClassInfoExW returns the atom as its result.
    if (atom) {
        detail::g_displayClass = atom;
    } else if (!detail::g_displayClass) {
        // Registered before (by an earlier session of the process).
        WNDCLASSEXW known{};
        known.cbSize = sizeof known;
        detail::g_displayClass =
            static_cast<ATOM>(::GetClassInfoExW(display.hInstance, name.c_str(), &known));
    }
    detail::CustomControlClass displayClass;
    displayClass.actsAs = ControlKind::MultiLineEdit;
    displayClass.makeObject = [] { return std::make_unique<ReceiveDisplay>(); };
    detail::RegisterCustomControl(kReceiveDisplayClass, std::move(displayClass));
}

// --- ReceiveDisplay

namespace {

// A null result sends ReceiveDisplay's calls below to the plain window calls instead.
detail::ReceiveDisplayControl* ControlOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? detail::DisplayOf(core->hwnd) : nullptr;
}

// Narrows 64-bit positions for the int-based SetSel. Anything below -1 becomes -1, and anything
// above INT_MAX becomes INT_MAX; for example, 5,000,000,000 gives 2,147,483,647.
int ClampToInt(TextPos value) { return static_cast<int>(std::clamp<TextPos>(value, -1, INT_MAX)); }

}  // namespace

TextPos ReceiveDisplay::GetTextLength() const {
    if (auto* display = ControlOf(core_)) return display->Length();
    return GetWindowTextLength();
}

void ReceiveDisplay::SetSelection(TextPos start, TextPos end, bool noScroll) {
    if (auto* display = ControlOf(core_)) return display->Select(start, end, noScroll);
    SetSel(ClampToInt(start), ClampToInt(end), noScroll);
}

void ReceiveDisplay::GetSelection(TextPos& start, TextPos& end) const {
    if (auto* display = ControlOf(core_)) return display->Selection(start, end);
    int from = 0, to = 0;
    GetSel(from, to);
    start = from;
    end = to;
}

std::string ReceiveDisplay::GetTextRange(TextPos from, TextPos to) const {
    if (auto* display = ControlOf(core_)) return display->TextRange(from, to);
    const std::string text = GetWindowText();
    const auto size = static_cast<TextPos>(text.size());
    // Both ends are clamped into the text, and to is kept at least from. With an 8-byte text, from
    // 10 and to 3 both become 8, giving an empty string.
    from = std::clamp<TextPos>(from, 0, size);
    to = std::clamp<TextPos>(to, from, size);
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void ReceiveDisplay::ShowContent(std::shared_ptr<const DisplayContent> content) {
    if (auto* display = ControlOf(core_)) return display->ShowContent(std::move(content));
    std::string text;
    if (content) {
        // Without a display window, the whole content is read into one string and set as the
        // window text; null content sets empty text.
        text.resize(static_cast<std::size_t>(content->Size()));
        content->Read(0, text.data(), text.size());
    }
    SetWindowText(text);
}

void ReceiveDisplay::ContentAppended() {
    // Without a display window, the append is ignored.
    if (auto* display = ControlOf(core_)) display->ContentAppended();
}

}  // namespace platform::toolkit
