/*
 * Gets and sets a button's check state with the system control's check messages, mapping the
 * toolkit's values to the system's. Without a core or a window handle, the button reads as
 * unchecked and SetCheck does nothing.
 */
#include "platform/toolkit/win32/window_core.h"

#include "platform/toolkit/button.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {
HWND HwndOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? core->hwnd : nullptr;
}
}  // namespace

int Button::GetCheck() const {
    HWND hwnd = HwndOf(core_);
    // Any system state other than checked, indeterminate included, reads as unchecked.
    return (hwnd && ::SendMessageW(hwnd, BM_GETCHECK, 0, 0) == sys::BST_CHECKED) ? BST_CHECKED
                                                                                 : BST_UNCHECKED;
}

void Button::SetCheck(int checkState) {
    // BM_SETCHECK sends no BN_CLICKED, as required.
    if (HWND hwnd = HwndOf(core_))
        ::SendMessageW(hwnd, BM_SETCHECK, checkState != BST_UNCHECKED ? sys::BST_CHECKED
                                                                      : sys::BST_UNCHECKED, 0);
}

}  // namespace platform::toolkit
