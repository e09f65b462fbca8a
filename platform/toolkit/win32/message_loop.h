// The window thread's message loop on Windows: key and character messages
// are offered for pre-translation (the focused control's attached object,
// then its dialogs from the innermost out), then to the dialog manager's
// keyboard handling of their top-level dialog, then dispatched.
// Toolkit-internal to the Windows backend; window thread only.
#pragma once

#include <functional>

#include "platform/toolkit/win32/windows_toolkit.h"

namespace platform::toolkit::win32 {

// Serves messages until done() is true (asked after each message); false
// when the loop ended on WM_QUIT, which is posted again for an outer loop.
bool RunMessageLoop(const std::function<bool()>& done);

// Serves one message taken from the queue as the loop does. (The test
// driver serves the queue with it, so keys it posts take the loop's path.)
void ServeMessage(MSG& msg);

}  // namespace platform::toolkit::win32
