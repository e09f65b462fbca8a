/*
 * Links each toolkit window's core to its system window through a window property, and carries
 * messages and exceptions between them. BindWindow sets the property and the core's hwnd. CoreOf
 * finds the nearest bound core up the parent chain. MarkGone clears hwnd under the lock and
 * removes the property, first on every descendant and then on the core itself. Dispatch passes a
 * message to the core's current object only while the core is alive.
 */
#include "platform/toolkit/win32/window_core.h"

#include "platform/toolkit/backend.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::detail {

namespace {
constexpr const wchar_t* kCoreProperty = L"telvarindo.core";
}  // namespace

WindowIdentity& IdentityOf(WindowCore& core) { return core; }

WindowCore* CoreOf(HWND hwnd) {
    // The WS_CHILD test below stops the walk at the enclosing top-level window, so the search
    // never climbs into the window that owns it.
    for (; hwnd; hwnd = ::GetParent(hwnd)) {
        if (auto* core = static_cast<WindowCore*>(::GetPropW(hwnd, kCoreProperty))) return core;
        // A top-level window the toolkit did not make is its own.
        if (!(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    }
    return nullptr;
}

void BindWindow(WindowCore& core, HWND hwnd) {
    ::SetPropW(hwnd, kCoreProperty, &core);
    std::scoped_lock lock(core.mutex);
    core.hwnd = hwnd;
}

void MarkGone(WindowCore& core) {
    // Recurses before the children list is cleared below, because clearing it may release the last
    // reference to a child core.
    for (const auto& child : core.children) MarkGone(*child);
    HWND hwnd = nullptr;
    {
        std::scoped_lock lock(core.mutex);
        hwnd = std::exchange(core.hwnd, nullptr);
    }
    if (hwnd) ::RemovePropW(hwnd, kCoreProperty);
    core.children.clear();
    core.defaultObject.reset();
}

LResult Dispatch(WindowCore& core, unsigned message, WParam wParam, LParam lParam) {
    Window* object = core.Alive() ? core.Object() : nullptr;
    if (!object) return 0;
    return Guarded<LResult>([&] { return object->WindowProc(message, wParam, lParam); }, 0);
}

std::wstring WithLineBreaks(const std::wstring& text) {
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            result += L"\r\n";
            // A CR directly followed by LF counts as one break. "a\r\nb" and "a\nb" both give
            // "a\r\nb", while "a\n\rb" gives two breaks.
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void ReportException(const char* what) {
    MessageBox(std::string(what ? what : "exception"), MB_OK | MB_ICONERROR);
}

void RunGuardedCall(const std::function<void()>& call) {
    Guarded<int>(
        [&] {
            call();
            return 0;
        },
        0);
}

}  // namespace platform::toolkit::detail
