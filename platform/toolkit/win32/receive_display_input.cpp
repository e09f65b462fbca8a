// The receive display's keyboard, mouse, scroll bar, context menu and
// clipboard on Windows: they move the caret and the selection, scroll, copy
// and select all, and never change the text.
#include "platform/toolkit/win32/receive_display_control.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/win32/control_menu.h"
#include "platform/toolkit/win32/window_core.h"

namespace platform::toolkit::detail {

namespace sys = win32::sys;

namespace {

constexpr UINT kCopyCommand = 0xFF01;
constexpr UINT kSelectAllCommand = 0xFF02;

bool Held(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

bool KeyOf(WPARAM key, DisplayView::Key& out) {
    switch (key) {
        case sys::VK_LEFT:
            out = DisplayView::Key::Left;
            return true;
        case sys::VK_RIGHT:
            out = DisplayView::Key::Right;
            return true;
        case sys::VK_HOME:
            out = DisplayView::Key::Home;
            return true;
        case sys::VK_END:
            out = DisplayView::Key::End;
            return true;
        case sys::VK_UP:
            out = DisplayView::Key::Up;
            return true;
        case sys::VK_DOWN:
            out = DisplayView::Key::Down;
            return true;
        case sys::VK_PRIOR:
            out = DisplayView::Key::PageUp;
            return true;
        case sys::VK_NEXT:
            out = DisplayView::Key::PageDown;
            return true;
        default:
            return false;
    }
}

POINT PointOf(LPARAM lParam) {
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

MenuEntry Entry(UINT id, const char* text, bool enabled) {
    MenuEntry entry;
    entry.id = static_cast<int>(id);
    entry.text = text;
    entry.enabled = enabled;
    return entry;
}

}  // namespace

// --- keys

bool ReceiveDisplayControl::OnKeyDown(WPARAM key) {
    const bool shift = Held(sys::VK_SHIFT);
    const bool ctrl = Held(sys::VK_CONTROL);
    DisplayView::Key move{};
    if (key == sys::VK_APPS || (key == VK_F10 && shift && !ctrl)) {
        ShowMenu({}, true);
    } else if (key == sys::VK_INSERT && ctrl) {
        Copy();
    } else if (KeyOf(key, move)) {
        view_.MoveByKey(move, shift, ctrl);
        AfterMove();
    } else {
        return false;
    }
    return true;
}

// Ctrl+C and Ctrl+A arrive as characters 3 and 1, as in the system's edit;
// every other character is taken and does nothing.
LRESULT ReceiveDisplayControl::OnChar(WPARAM code) {
    if (code == 3) Copy();
    if (code == 1) SelectAll();
    return 0;
}

// --- scroll bar and wheel

void ReceiveDisplayControl::OnScroll(int request) {
    const int page = view_.VisibleLines();
    switch (request) {
        case SB_LINEUP:
            view_.ScrollLines(-1);
            break;
        case SB_LINEDOWN:
            view_.ScrollLines(1);
            break;
        case SB_PAGEUP:
            view_.ScrollLines(-page);
            break;
        case SB_PAGEDOWN:
            view_.ScrollLines(page);
            break;
        case SB_TOP:
            view_.ScrollToBar(0);
            break;
        case SB_BOTTOM:
            view_.ScrollToBar(INT_MAX);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(hwnd_, SB_VERT, &info);
            tracking_ = request == SB_THUMBTRACK;
            view_.ScrollToBar(info.nTrackPos);
            break;
        }
        case SB_ENDSCROLL:
            tracking_ = false;
            break;
        default:
            return;
    }
    AfterMove();
}

void ReceiveDisplayControl::OnWheel(int delta) {
    UINT perNotch = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    wheelRest_ += delta;
    const int notches = wheelRest_ / WHEEL_DELTA;
    if (notches == 0) return;
    wheelRest_ -= notches * WHEEL_DELTA;
    const int lines = perNotch == WHEEL_PAGESCROLL
                          ? view_.VisibleLines()
                          : static_cast<int>(std::min<UINT>(perNotch, 100));
    view_.ScrollLines(-notches * lines);
    AfterMove();
}

// --- mouse

DisplayView::Place ReceiveDisplayControl::HitPoint(POINT point) {
    const int row = static_cast<int>(
        std::floor(static_cast<double>(point.y - kTopMargin) / static_cast<double>(lineHeight_)));
    return view_.HitTest(row, static_cast<std::int64_t>(std::max(0L, point.x - kLeftMargin)) * 64);
}

void ReceiveDisplayControl::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    switch (message) {
        case WM_LBUTTONDOWN:
            if (::GetFocus() != hwnd_) ::SetFocus(hwnd_);
            selecting_ = true;
            dragPoint_ = point;
            ::SetCapture(hwnd_);
            view_.MoveCaret(HitPoint(point), (wParam & MK_SHIFT) != 0);
            break;
        case WM_MOUSEMOVE: {
            if (!selecting_ || !(wParam & MK_LBUTTON)) return;
            dragPoint_ = point;
            RECT client{};
            ::GetClientRect(hwnd_, &client);
            const bool outside = point.y < 0 || point.y >= client.bottom;
            if (outside)
                ::SetTimer(hwnd_, kDragTimer, kDragScrollMs, nullptr);
            else
                ::KillTimer(hwnd_, kDragTimer);
            view_.MoveCaret(HitPoint(point), true);
            break;
        }
        case WM_LBUTTONUP:
            if (!selecting_) return;
            selecting_ = false;
            ::KillTimer(hwnd_, kDragTimer);
            ::ReleaseCapture();
            return;
        case WM_LBUTTONDBLCLK:
            selecting_ = false;
            view_.SelectWordAt(HitPoint(point));
            break;
        default:
            return;
    }
    AfterMove();
}

// While a drag selection is held above or below the view, the view scrolls
// towards it and the selection follows.
void ReceiveDisplayControl::DragScroll() {
    if (!selecting_) {
        ::KillTimer(hwnd_, kDragTimer);
        return;
    }
    view_.MoveCaret(HitPoint(dragPoint_), true);  // a place off the view scrolls it there
    AfterMove();
}

// --- context menu and clipboard

void ReceiveDisplayControl::ShowMenu(POINT screen, bool byKey) {
    if (byKey) {
        // From the keyboard: near the view's top-left corner.
        screen = {8, 8};
        ::ClientToScreen(hwnd_, &screen);
    }
    // 复制(&C) and 全选(&A), in code page 936.
    const std::vector<MenuEntry> own = {
        Entry(kCopyCommand, "\xB8\xB4\xD6\xC6(&C)", view_.HasSelection()),
        Entry(kSelectAllCommand, "\xC8\xAB\xD1\xA1(&A)", view_.Size() > 0 && !view_.AllSelected())};
    RequestPaint();
    const UINT chosen = TrackControlMenu(hwnd_, screen, own);
    // The display may be gone once the menu is over (a program entry's
    // command closed its dialog): only own entries act here, and the menu
    // returns them only while the display lives.
    if (chosen == kCopyCommand) Copy();
    if (chosen == kSelectAllCommand) SelectAll();
}

// The selection as UTF-16, every line break as CR LF, on the clipboard.
void ReceiveDisplayControl::Copy() const {
    if (!view_.HasSelection()) return;
    Pos from = 0, to = 0;
    view_.Selection(from, to);
    const std::wstring text =
        WithLineBreaks(platform::win32::wideFromCp936(view_.Bytes().Copy(from, to)));
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return;
    if (void* data = ::GlobalLock(memory)) {
        std::memcpy(data, text.c_str(), bytes);
        ::GlobalUnlock(memory);
    }
    if (!::OpenClipboard(hwnd_)) {
        ::GlobalFree(memory);
        return;
    }
    ::EmptyClipboard();
    if (!::SetClipboardData(CF_UNICODETEXT, memory)) ::GlobalFree(memory);
    ::CloseClipboard();
}

}  // namespace platform::toolkit::detail
