/*
 * Runs the window thread's message loop. Each message first goes to key pre-translation, which
 * offers key and character messages to the target window's attached object and then to the dialogs
 * of that window and its parents, innermost first. A message that nobody consumed goes to
 * IsDialogMessageW when its top-level window is one of the toolkit's; otherwise it is translated
 * and dispatched. RunMessageLoop checks done() before each GetMessageW.
 */
#include "platform/toolkit/win32/window_core.h"

#include <string>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/win32/message_loop.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::win32 {

namespace {

bool IsKeyMessage(UINT message) {
    return message == sys::WM_KEYDOWN || message == sys::WM_KEYUP || message == sys::WM_CHAR ||
           message == sys::WM_SYSKEYDOWN || message == sys::WM_SYSKEYUP;
}

// One message offered along the chain; true when someone consumed it.
bool OfferOne(detail::WindowCore& target, const Msg& msg) {
    if (target.attached && target.attached->PreTranslateMessage(msg)) return true;
    for (detail::WindowCore* c = &target; c; c = c->parent)
        if (c->dialog && c->dialog->PreTranslateMessage(msg)) return true;
    return false;
}

bool PreTranslate(const MSG& system) {
    if (!IsKeyMessage(system.message)) return false;
    detail::WindowCore* target = detail::CoreOf(system.hwnd);
    if (!target) return false;
    Msg msg{target->Object(), system.message, system.wParam, system.lParam};
    if (system.message != sys::WM_CHAR) return OfferOne(*target, msg);
    // A character is offered as its code page 936 bytes, one message each.
    const std::string bytes =
        platform::win32::cp936FromWide(std::wstring(1, static_cast<wchar_t>(system.wParam)));
    // Every byte is offered even after an earlier one was consumed, so a double-byte character
    // reaches handlers whole. The character counts as consumed if any of its bytes was.
    bool consumed = false;
    for (unsigned char byte : bytes) {
        msg.wParam = byte;
        consumed = OfferOne(*target, msg) || consumed;
    }
    return consumed;
}

}  // namespace

bool RunMessageLoop(const std::function<bool()>& done) {
    MSG msg{};
    while (!done()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT; posting its exit code again lets an enclosing loop,
        // such as the one below a modal run, end too.
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got < 0) return false;
        ServeMessage(msg);
    }
    return true;
}

void ServeMessage(MSG& msg) {
    if (detail::Guarded<bool>([&] { return PreTranslate(msg); }, false)) return;
    HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    detail::WindowCore* dialog = root ? detail::CoreOf(root) : nullptr;
    if (dialog && ::IsDialogMessageW(root, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

}  // namespace platform::toolkit::win32
