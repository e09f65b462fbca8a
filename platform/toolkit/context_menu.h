// Entries a program adds to a control's own right-click menu.
//
// A multi-line edit and the receive display have a menu of their own (the
// edit's undo, cut, copy, paste and select all; the display's copy and
// select all). SetContextMenuExtras adds the program's entries below them,
// after a separator; a combo box or a button, which have no menu of their
// own, get one with the program's entries alone. The entries are asked for anew each time the menu
// opens, so checks and enabled states are current. The menu opens with the
// right mouse button, the menu key or Shift+F10. Choosing an entry sends
// WM_COMMAND with the entry's id and code 0 to the control's dialog, as a
// classic menu command does, so a message map entry OnCommand(0, id, ...)
// handles it. Window thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/window.h"

namespace platform::toolkit {

struct MenuEntry {
    int id = 0;        // with no text and no submenu: a separator
    std::string text;  // code page 936; "&" marks the access key
    bool checked = false;
    bool enabled = true;
    std::string tip;  // shown while the pointer rests on the entry (why it is disabled)
    std::vector<MenuEntry> submenu;  // not empty: a submenu named by text

    static MenuEntry Separator() { return {}; }
};

using MenuExtras = std::function<std::vector<MenuEntry>()>;

// Replaces the control's extra entries; an empty function removes them.
void SetContextMenuExtras(Window& control, MenuExtras extras);

}  // namespace platform::toolkit
