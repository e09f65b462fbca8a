// What the Windows test driver's files share. Windows backend only (it
// includes the system's header through the backend's private one).
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

namespace platform::toolkit::testing {

// A dialog window of the system's own (a message box, a file dialog), not
// one the toolkit made.
bool IsSystemDialog(HWND hwnd);

// A popup menu of this thread is shown: its menu loop runs, and reads the
// keys from the queue itself.
bool MenuShown();

}  // namespace platform::toolkit::testing
