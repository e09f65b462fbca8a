// The classic dialog manager's keyboard work: tab stops, Tab and Shift+Tab,
// Enter and Esc, and the focus a dialog starts with. Toolkit-internal.
#pragma once

#include <QKeyEvent>

#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit::detail {

// A visible, enabled control of the dialog with WS_TABSTOP.
bool IsTabStop(const WindowCore& control);
// Focuses the control; an edit gets its whole text selected.
void FocusControl(WindowCore& control, Qt::FocusReason reason);
// Focuses the first tab stop in template order; false when there is none.
bool FocusFirstTabStop(WindowCore& dialog);
// Focuses the next (or previous) tab stop after `from` in template order,
// wrapping round; from may be null or a control that is no tab stop.
bool MoveTabFocus(WindowCore& dialog, WindowCore* from, bool forward);
// The default handling of a key-down that nobody consumed; true when the
// dialog manager used it (the control must not see it).
bool HandleDialogKey(WindowCore& dialog, WindowCore* focused, const QKeyEvent& key);

}  // namespace platform::toolkit::detail
