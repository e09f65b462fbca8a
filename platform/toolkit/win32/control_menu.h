// A control's right-click menu on Windows, for controls of our own that have
// entries of their own (the receive display's copy and select all): their
// entries first, then the program's (SetContextMenuExtras) after a
// separator, tracked with the control as owner so that the entries' tips
// show. Toolkit-internal to the Windows backend; window thread only.
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

#include <string>
#include <vector>

#include "platform/toolkit/context_menu.h"

namespace platform::toolkit::detail {

// Shows the menu at `at` (screen) until an entry is chosen or it is closed.
// Gives the id of the chosen entry among `own`, or 0; a program entry
// chosen goes to the control's dialog as WM_COMMAND (code 0), as the other
// controls' menus do, and gives 0.
UINT TrackControlMenu(HWND control, POINT at, const std::vector<MenuEntry>& own);

// The owner's WM_MENUSELECT while the menu is tracked: shows the tip of the
// entry under the pointer or the keyboard's highlight.
void OnControlMenuSelect(WPARAM wParam, LPARAM lParam);

// The tip the open menu shows beside entry id (empty when it has none or no
// menu is open), for the test driver, which reads what a user would see.
std::wstring OpenMenuEntryTip(UINT id);

}  // namespace platform::toolkit::detail
