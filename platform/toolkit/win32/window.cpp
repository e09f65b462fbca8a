#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/win32/receive_display_control.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace detail {
// Dialog destruction lives with the dialog (win32/dialog.cpp).
void DestroyDialogWindow(Dialog& dialog);
void DestroyChildWindow(WindowCore& core);
}  // namespace detail

namespace {

HWND HwndOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? core->hwnd : nullptr;
}

// Our show commands have the system's numbers.
int SystemShowCommand(int command) { return command; }

}  // namespace

// --- WindowHandle

bool WindowHandle::IsWindow() const {
    if (!core_) return false;
    std::scoped_lock lock(core_->mutex);
    return core_->hwnd != nullptr;
}

bool WindowHandle::PostMessage(unsigned message, WParam wParam, LParam lParam) const {
    if (!core_) return false;
    std::scoped_lock lock(core_->mutex);
    return core_->hwnd && ::PostMessageW(core_->hwnd, message, wParam, lParam);
}

// --- Window: identity

bool Window::IsWindow() const { return HwndOf(core_) != nullptr; }

// --- text

std::string Window::GetWindowText() const {
    HWND hwnd = HwndOf(core_);
    if (!hwnd) return {};
    if (auto* display = detail::DisplayOf(hwnd)) return display->Text();
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return platform::win32::cp936FromWide(text);
}

int Window::GetWindowTextLength() const {
    if (auto* display = detail::DisplayOf(HwndOf(core_)))
        return static_cast<int>(std::min<std::int64_t>(display->Length(), 0x7FFFFFFF));
    return static_cast<int>(GetWindowText().size());
}

void Window::SetWindowText(const std::string& text) {
    HWND hwnd = HwndOf(core_);
    // A drop-down list has no text of its own.
    if (!hwnd || core_->kind == ControlKind::DropDownList) return;
    // The receive display keeps the bytes exactly as given.
    if (auto* display = detail::DisplayOf(hwnd)) return display->SetText(text);
    std::wstring wide = platform::win32::wideFromCp936(text);
    if (core_->kind == ControlKind::MultiLineEdit) wide = detail::WithLineBreaks(wide);
    ::SetWindowTextW(hwnd, wide.c_str());
    // The system's edit puts the caret before a text set so; a single-line
    // edit keeps it after the text, as on Linux, so that typing goes on at
    // the end of a text the program put right while the user typed.
    if (core_->kind == ControlKind::Edit)
        ::SendMessageW(hwnd, EM_SETSEL, wide.size(), static_cast<LPARAM>(wide.size()));
}

// --- state and placement

bool Window::EnableWindow(bool enable) {
    HWND hwnd = HwndOf(core_);
    return hwnd && ::EnableWindow(hwnd, enable) != FALSE;
}

bool Window::IsWindowEnabled() const {
    HWND hwnd = HwndOf(core_);
    return hwnd && ::IsWindowEnabled(hwnd);
}

bool Window::ShowWindow(int command) {
    HWND hwnd = HwndOf(core_);
    return hwnd && ::ShowWindow(hwnd, SystemShowCommand(command)) != FALSE;
}

bool Window::IsWindowVisible() const {
    HWND hwnd = HwndOf(core_);
    return hwnd && ::IsWindowVisible(hwnd);
}

bool Window::IsIconic() const {
    HWND hwnd = HwndOf(core_);
    return hwnd && ::IsIconic(::GetAncestor(hwnd, GA_ROOT));
}

bool Window::SetWindowPos(const Window*, int x, int y, int cx, int cy, unsigned flags) {
    HWND hwnd = HwndOf(core_);
    // The stacking order never changes (it is the tab order); our SWP_*
    // flags have the system's values.
    return hwnd && ::SetWindowPos(hwnd, nullptr, x, y, cx, cy, flags | sys::SWP_NOZORDER);
}

Rect Window::GetClientRect() const {
    RECT r{};
    if (HWND hwnd = HwndOf(core_)) ::GetClientRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
}

Rect Window::GetWindowRect() const {
    RECT r{};
    if (HWND hwnd = HwndOf(core_)) ::GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
}

void Window::ScreenToClient(Point* point) const {
    POINT p{point->x, point->y};
    if (HWND hwnd = HwndOf(core_); hwnd && ::ScreenToClient(hwnd, &p)) *point = {p.x, p.y};
}

void Window::ClientToScreen(Point* point) const {
    POINT p{point->x, point->y};
    if (HWND hwnd = HwndOf(core_); hwnd && ::ClientToScreen(hwnd, &p)) *point = {p.x, p.y};
}

void Window::Invalidate(bool erase) {
    if (HWND hwnd = HwndOf(core_)) ::InvalidateRect(hwnd, nullptr, erase);
}

void Window::UpdateWindow() {
    if (HWND hwnd = HwndOf(core_)) ::UpdateWindow(hwnd);
}

void Window::InvalidateRect(const Rect* rect, bool erase) {
    HWND hwnd = HwndOf(core_);
    if (!hwnd) return;
    if (!rect) return Invalidate(erase);
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    ::InvalidateRect(hwnd, &r, erase);
}

// --- focus

Window* Window::SetFocus() {
    Window* previous = GetFocus();
    if (HWND hwnd = HwndOf(core_)) ::SetFocus(hwnd);
    return previous;
}

Window* Window::GetFocus() {
    detail::WindowCore* core = detail::CoreOf(::GetFocus());
    return core ? core->Object() : nullptr;
}

// --- messages

LResult Window::SendMessage(unsigned message, WParam wParam, LParam lParam) {
    if (!IsWindow()) return 0;
    return detail::Dispatch(*core_, message, wParam, lParam);
}

bool Window::DestroyWindow() {
    if (!IsWindow()) return false;
    if (core_->type == detail::CoreType::Dialog && core_->dialog) {
        detail::DestroyDialogWindow(*core_->dialog);
    } else {
        detail::DestroyChildWindow(*core_);
    }
    return true;
}

}  // namespace platform::toolkit
