// Steps of the window whose rooms come later: each is named here so that
// start-up and the message map are complete, and does what the window needs
// of it until its room fills it in.
#include "panel/extend_panel.h"
#include "resources/resource.h"
#include "terminal/pacing.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

void CTerminalDlg::CaptureLayout() {}
void CTerminalDlg::CreatePanel() {}
void CTerminalDlg::OnSize(unsigned, int, int) {}
void CTerminalDlg::OnExtend() {}

// Without a settings file: the first port, 1200 bps, 8 data bits, 1 stop
// bit, no parity.
void CTerminalDlg::LoadSettings() {
    g_extendPanel.m_bNewline = 0;
    g_extendPanel.m_nFrameGap = 500;
    g_extendPanel.m_nLoopInterval = 1000;
    m_nAutoInterval = 1000;
    m_nPortSel = 0;
    m_nBaudSel = 3;
    m_nDataBitsSel = 3;
    m_nStopBitsSel = 0;
    m_nParitySel = 0;
}
void CTerminalDlg::SaveSettings() {}

void CTerminalDlg::InitTimerResolution() { g_nTimerRes = WorkOutTimerResolution(); }

void CTerminalDlg::OnAutoSend() {}
