// A dialog template of ours as the system's dialog manager reads it: an
// extended dialog template in memory (DLGTEMPLATEEX and its items), from
// which CreateDialogIndirectParamW makes the dialog and its controls.
//
// The dialog keeps the template's caption, size in dialog units, font (face
// and point size, Chinese character set) and styles; a dialog with DS_CHILD
// becomes a child window that takes part in its parent's keyboard
// navigation, any other a pop-up with a dialog frame. Each control becomes
// the system's own control of its kind (button, edit, static, combo box),
// or the registered class a Custom control names, with our style bits as
// the system's and the control's id, position and caption. Texts are taken
// from code page 936 to UTF-16 by our own tables.
//
// Toolkit-internal to the Windows backend. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/toolkit/dialog_template.h"

namespace platform::toolkit::win32 {

// The template's bytes, DWORD-aligned as the system requires.
struct SystemTemplate {
    std::vector<std::uint32_t> words;
    const void* Data() const { return words.data(); }
};

SystemTemplate MakeSystemTemplate(const DialogTemplate& dialog);

// The system's window style and class name of one control.
std::uint32_t SystemControlStyle(const ControlTemplate& control);

}  // namespace platform::toolkit::win32
