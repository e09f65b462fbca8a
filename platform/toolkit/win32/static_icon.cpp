#include "platform/toolkit/win32/icon_image.h"

#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/win32/window_core.h"

namespace platform::toolkit {

Icon StaticIcon::SetIcon(const Icon& icon) {
    if (!IsWindow()) return {};
    Icon previous = core_->icon;
    core_->icon = icon;  // keeps the system icon alive while it is shown
    ::SendMessageW(core_->hwnd, STM_SETICON,
                   reinterpret_cast<WPARAM>(icon.IsNull() ? nullptr : icon.Image()->icon), 0);
    return previous;
}

Icon StaticIcon::GetIcon() const { return IsWindow() ? core_->icon : Icon(); }

void Window::SetIcon(const Icon& icon, bool bigIcon) {
    if (!IsWindow() || icon.IsNull()) return;
    // The window keeps the icons it shows.
    (bigIcon ? core_->bigIcon : core_->icon) = icon;
    ::SendMessageW(core_->hwnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(icon.Image()->icon));
}

}  // namespace platform::toolkit
