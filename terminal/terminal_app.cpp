#include "terminal/terminal_app.h"

#include "port/main_window_link.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// The watcher's notices reach the main window while it exists; once it is
// gone the toolkit drops them.
void PostToTheMainWindow(unsigned message) { GetMainWnd().PostMessage(message, 0, 0); }

}  // namespace

void InstallMainWindowPost() { SetMainWindowPost(&PostToTheMainWindow); }

CTerminalApp::CTerminalApp() = default;

bool CTerminalApp::InitInstance() {
    InstallMainWindowPost();
    CTerminalDlg dlg;
    SetMainWnd(&dlg);
    dlg.DoModal();
    SetMainWnd(nullptr);
    return false;
}
