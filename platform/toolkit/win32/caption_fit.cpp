// Captions measured as the system's controls draw them: the text in the
// control's own font (an "&" marks the access key and takes no room), the
// room inside the control's client area less what the control draws beside
// the text: a check box's box (12 px at 96 dpi, and one more) and the gap
// after it (half a "0" of the font); a push button's two-pixel edge on each
// side (one more for the default button's frame); a group box's indent
// before its title.
#include "platform/toolkit/win32/window_core.h"

#include "platform/toolkit/caption_fit.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

// The box of a check box and the gap the system leaves before its caption.
int CheckBoxLead(HWND control) {
    HDC dc = ::GetDC(control);
    HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    INT zeroWidth = 0;
    ::GetCharWidthW(dc, L'0', L'0', &zeroWidth);
    const int box = ::MulDiv(12, ::GetDeviceCaps(dc, LOGPIXELSX), 96) + 1;
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return box + zeroWidth / 2;
}

Size TextSize(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
    HDC dc = ::GetDC(control);
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

CaptionFit MeasureCaption(const Window& control) {
    if (!control.IsWindow()) return {};
    HWND hwnd = control.Core()->hwnd;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const Size whole{client.right, client.bottom};
    const int edge = ::GetSystemMetrics(SM_CXEDGE);
    switch (control.Core()->kind) {
        case ControlKind::AutoCheckBox:
            return {TextSize(hwnd), {whole.cx - CheckBoxLead(hwnd), whole.cy}};
        case ControlKind::PushButton: {
            const bool isDefault =
                (::GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == sys::BS_DEFPUSHBUTTON;
            const int frame = 2 * (edge + (isDefault ? 1 : 0));
            return {TextSize(hwnd), {whole.cx - frame, whole.cy - frame}};
        }
        case ControlKind::GroupBox: {
            const Size text = TextSize(hwnd);
            return {text, {whole.cx - 4 * edge, std::max(whole.cy, text.cy)}};
        }
        case ControlKind::StaticText:
            return {TextSize(hwnd), whole};
        default:
            return {{}, whole};
    }
}

}  // namespace platform::toolkit
