// Requests to end the program from outside on Windows, served on the window
// thread as on Linux: the session's end (WM_QUERYENDSESSION is allowed, and
// at WM_ENDSESSION the main window is closed and gone before it returns,
// since the system may end the process afterwards) and the console's control events (Ctrl+C,
// Ctrl+Break, the console closed, logoff, shutdown). A request cancels the
// message boxes and file dialogs open and closes the main window as its
// close button does (WM_CLOSE), again every 100 ms until it is gone; a
// second console event ends the process at once. WM_CLOSE itself (Alt+F4,
// the close box, a task list's "end") is the dialog's own close already.
// Toolkit-internal to the Windows backend; window thread only.
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

namespace platform::toolkit::win32 {

// While Application::Run runs.
void InstallQuitRequests();
void RemoveQuitRequests();

// The main dialog's answer to WM_QUERYENDSESSION and WM_ENDSESSION.
LRESULT AnswerSessionEnd(UINT message, WPARAM wParam);

}  // namespace platform::toolkit::win32
