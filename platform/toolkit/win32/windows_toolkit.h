// The Windows backend's one door to <windows.h> and the toolkit's headers
// together. Toolkit-internal: only the .cpp files of win32/ include it.
//
// The toolkit's public names (WS_VISIBLE, IDOK, WM_COMMAND, VK_TAB, MessageBox,
// GetWindowText...) are macros of <windows.h>. Here the system's values of
// those macros are kept as constants in platform::toolkit::win32::sys, the
// macros are undefined, and the toolkit's headers follow: after this header
// `WS_VISIBLE` is the toolkit's bit and `sys::WS_VISIBLE` the system's. The
// system's functions behind the renamed calls are called by their wide
// names (GetWindowTextW, SendMessageW, MessageBoxW...).
#pragma once

// clang-format off
#include "platform/win32/windows_api.h"
#include <commctrl.h>
#include <commdlg.h>
#include <dbt.h>
// clang-format on

#define TELVARINDO_TOOLKIT_SYSTEM_NAMES(X) \
    X(BN_CLICKED) \
    X(BST_CHECKED) \
    X(BST_UNCHECKED) \
    X(BS_CENTER) \
    X(BS_DEFPUSHBUTTON) \
    X(BS_VCENTER) \
    X(CBN_SELCHANGE) \
    X(CBS_NOINTEGRALHEIGHT) \
    X(CB_ERR) \
    X(DBT_DEVICEARRIVAL) \
    X(DBT_DEVICEREMOVECOMPLETE) \
    X(DBT_DEVTYP_PORT) \
    X(DS_CENTER) \
    X(EN_CHANGE) \
    X(EN_KILLFOCUS) \
    X(EN_SETFOCUS) \
    X(EN_UPDATE) \
    X(ES_AUTOHSCROLL) \
    X(ES_AUTOVSCROLL) \
    X(ES_NUMBER) \
    X(ES_OEMCONVERT) \
    X(ES_READONLY) \
    X(ES_WANTRETURN) \
    X(IDCANCEL) \
    X(IDOK) \
    X(MB_ICONERROR) \
    X(MB_ICONINFORMATION) \
    X(MB_ICONQUESTION) \
    X(MB_ICONWARNING) \
    X(MB_OK) \
    X(MB_OKCANCEL) \
    X(MOD_ALT) \
    X(MOD_CONTROL) \
    X(MOD_SHIFT) \
    X(OFN_HIDEREADONLY) \
    X(OFN_OVERWRITEPROMPT) \
    X(SIZE_MAXIMIZED) \
    X(SIZE_MINIMIZED) \
    X(SIZE_RESTORED) \
    X(SS_CENTER) \
    X(SS_CENTERIMAGE) \
    X(SS_LEFT) \
    X(SS_NOTIFY) \
    X(SS_REALSIZEIMAGE) \
    X(STN_CLICKED) \
    X(SWP_HIDEWINDOW) \
    X(SWP_NOACTIVATE) \
    X(SWP_NOMOVE) \
    X(SWP_NOREDRAW) \
    X(SWP_NOSIZE) \
    X(SWP_NOZORDER) \
    X(SWP_SHOWWINDOW) \
    X(SW_HIDE) \
    X(SW_MAXIMIZE) \
    X(SW_MINIMIZE) \
    X(SW_RESTORE) \
    X(SW_SHOW) \
    X(SW_SHOWNA) \
    X(SW_SHOWNORMAL) \
    X(VK_APPS) \
    X(VK_BACK) \
    X(VK_CONTROL) \
    X(VK_DELETE) \
    X(VK_DOWN) \
    X(VK_END) \
    X(VK_ESCAPE) \
    X(VK_F1) \
    X(VK_HOME) \
    X(VK_INSERT) \
    X(VK_LEFT) \
    X(VK_MENU) \
    X(VK_NEXT) \
    X(VK_PRIOR) \
    X(VK_RETURN) \
    X(VK_RIGHT) \
    X(VK_SHIFT) \
    X(VK_SPACE) \
    X(VK_TAB) \
    X(VK_UP) \
    X(WM_CHAR) \
    X(WM_CLOSE) \
    X(WM_COMMAND) \
    X(WM_DESTROY) \
    X(WM_DEVICECHANGE) \
    X(WM_KEYDOWN) \
    X(WM_KEYUP) \
    X(WM_PAINT) \
    X(WM_SIZE) \
    X(WM_SYSKEYDOWN) \
    X(WM_SYSKEYUP) \
    X(WM_USER) \
    X(WS_BORDER) \
    X(WS_DISABLED) \
    X(WS_GROUP) \
    X(WS_HSCROLL) \
    X(WS_TABSTOP) \
    X(WS_VISIBLE) \
    X(WS_VSCROLL)

namespace platform::toolkit::win32::captured {
// Gives each listed name a constant with a trailing underscore that holds the value the system
// macro has here, before the #undefs below remove it. X(IDOK) becomes captured::IDOK_ = IDOK,
// where IDOK still expands to the system's number. Once the macro is undefined, nothing can reach
// that value any more.
#define TELVARINDO_CAPTURE(name) inline constexpr auto name##_ = name;
// The list is the one place to add a name, and each name also needs a matching #undef below. While
// the macro is still defined, the sys declaration of that name would expand to the macro's value
// and fail to compile.
TELVARINDO_TOOLKIT_SYSTEM_NAMES(TELVARINDO_CAPTURE)
#undef TELVARINDO_CAPTURE
}  // namespace platform::toolkit::win32::captured

#undef BN_CLICKED
#undef BST_CHECKED
#undef BST_UNCHECKED
#undef BS_CENTER
#undef BS_DEFPUSHBUTTON
#undef BS_VCENTER
#undef CBN_SELCHANGE
#undef CBS_NOINTEGRALHEIGHT
#undef CB_ERR
#undef DBT_DEVICEARRIVAL
#undef DBT_DEVICEREMOVECOMPLETE
#undef DBT_DEVTYP_PORT
#undef DS_CENTER
#undef EN_CHANGE
#undef EN_KILLFOCUS
#undef EN_SETFOCUS
#undef EN_UPDATE
#undef ES_AUTOHSCROLL
#undef ES_AUTOVSCROLL
#undef ES_NUMBER
#undef ES_OEMCONVERT
#undef ES_READONLY
#undef ES_WANTRETURN
#undef IDCANCEL
#undef IDOK
#undef MB_ICONERROR
#undef MB_ICONINFORMATION
#undef MB_ICONQUESTION
#undef MB_ICONWARNING
#undef MB_OK
#undef MB_OKCANCEL
#undef MOD_ALT
#undef MOD_CONTROL
#undef MOD_SHIFT
#undef OFN_HIDEREADONLY
#undef OFN_OVERWRITEPROMPT
#undef SIZE_MAXIMIZED
#undef SIZE_MINIMIZED
#undef SIZE_RESTORED
#undef SS_CENTER
#undef SS_CENTERIMAGE
#undef SS_LEFT
#undef SS_NOTIFY
#undef SS_REALSIZEIMAGE
#undef STN_CLICKED
#undef SWP_HIDEWINDOW
#undef SWP_NOACTIVATE
#undef SWP_NOMOVE
#undef SWP_NOREDRAW
#undef SWP_NOSIZE
#undef SWP_NOZORDER
#undef SWP_SHOWWINDOW
#undef SW_HIDE
#undef SW_MAXIMIZE
#undef SW_MINIMIZE
#undef SW_RESTORE
#undef SW_SHOW
#undef SW_SHOWNA
#undef SW_SHOWNORMAL
#undef VK_APPS
#undef VK_BACK
#undef VK_CONTROL
#undef VK_DELETE
#undef VK_DOWN
#undef VK_END
#undef VK_ESCAPE
#undef VK_F1
#undef VK_HOME
#undef VK_INSERT
#undef VK_LEFT
#undef VK_MENU
#undef VK_NEXT
#undef VK_PRIOR
#undef VK_RETURN
#undef VK_RIGHT
#undef VK_SHIFT
#undef VK_SPACE
#undef VK_TAB
#undef VK_UP
#undef WM_CHAR
#undef WM_CLOSE
#undef WM_COMMAND
#undef WM_DESTROY
#undef WM_DEVICECHANGE
#undef WM_KEYDOWN
#undef WM_KEYUP
#undef WM_PAINT
#undef WM_SIZE
#undef WM_SYSKEYDOWN
#undef WM_SYSKEYUP
#undef WM_USER
#undef WS_BORDER
#undef WS_DISABLED
#undef WS_GROUP
#undef WS_HSCROLL
#undef WS_TABSTOP
#undef WS_VISIBLE
#undef WS_VSCROLL
#undef DefWindowProc
#undef GetDlgItemText
#undef GetWindowText
#undef GetWindowTextLength
#undef MessageBox
#undef PostMessage
#undef SendMessage
#undef SetDlgItemText
#undef SetWindowText

namespace platform::toolkit::win32::sys {
// Republishes each captured value under its plain name in sys. The detour through captured is
// needed because, at the point of capture, the plain name was still a macro and could not also be
// declared as a constant.
#define TELVARINDO_SYSTEM_NAME(name) inline constexpr auto name = captured::name##_;
// After this expansion the list macro is undefined and the toolkit's headers are included. Their
// own WS_VISIBLE, IDOK and similar names are then read as ordinary identifiers, and backend code
// writes sys:: for the system's values.
TELVARINDO_TOOLKIT_SYSTEM_NAMES(TELVARINDO_SYSTEM_NAME)
#undef TELVARINDO_SYSTEM_NAME
}  // namespace platform::toolkit::win32::sys
#undef TELVARINDO_TOOLKIT_SYSTEM_NAMES

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/messages.h"
