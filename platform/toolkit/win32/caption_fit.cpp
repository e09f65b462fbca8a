// Captions measured as the system's controls draw them: the text in the
// control's own font (an "&" marks the access key and takes no room), the
// room inside the control's client area less what the control draws beside
// the text (a check box's box and the gap after it, a push button's edges,
// a group box's indent before its title).
#include "platform/toolkit/win32/window_core.h"

#include "platform/toolkit/caption_fit.h"

namespace platform::toolkit {

namespace {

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
        case ControlKind::AutoCheckBox: {
            const Size text = TextSize(hwnd);
            const int box = ::GetSystemMetrics(SM_CXMENUCHECK) + 2 * edge;
            return {text, {whole.cx - box, whole.cy}};
        }
        case ControlKind::PushButton:
            return {TextSize(hwnd), {whole.cx - 4 * edge, whole.cy - 4 * edge}};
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
