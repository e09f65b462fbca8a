// Steps of the window whose rooms come later: each is named here so that
// start-up and the message map are complete, and does what the window needs
// of it until its room fills it in.
#include "panel/extend_panel.h"
#include "resources/resource.h"
#include "terminal/pacing.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

void CTerminalDlg::InitTimerResolution() { g_nTimerRes = WorkOutTimerResolution(); }

