// The terminal window's layout: measured once from the window as its
// template made it, then applied at every resize; and the extension panel,
// docked at the right edge beside the receive display.
#include "terminal/layout.h"

#include <algorithm>

#include "panel/extend_panel.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

const int g_anchorIds[kAnchorCount] = {
    IDC_SETTINGS_GROUP, IDC_BAUD_LABEL, IDC_DATABITS_LABEL, IDC_STOPBITS_LABEL, IDC_PARITY_LABEL,
    IDC_BAUD,           IDC_DATABITS,   IDC_STOPBITS,       IDC_PARITY,         IDC_PORT_GROUP,
    IDC_PORT_LABEL,     IDC_PORT,       IDC_PORT_STATE,     IDC_OPEN,           IDC_HEX_SEND,
    IDC_SEND,           IDC_CLEAR_SEND, IDC_WINDOW_GROUP,   IDC_CLEAR_RECEIVE,  IDC_SAVE_WINDOW,
    IDC_HEX_SHOW,       IDC_EXTEND,     IDC_AUTO_SEND,      IDC_INTERVAL_LABEL, IDC_AUTO_INTERVAL,
    IDC_COUNT_LABEL,    IDC_AUTO_COUNT,
};

namespace {

// A size that comes out below zero is applied as zero.
int NotNegative(int value) { return std::max(0, value); }

// The panel at the right edge of a client area clientWidth wide, as high as
// the receive display, shown.
void DockPanel(const CtrlAnchor& windowGroup, int panelWidth, int clientWidth, int height) {
    g_extendPanel.SetWindowPos(nullptr, clientWidth - windowGroup.fromRight, 0, panelWidth, height,
                               SWP_NOZORDER | SWP_SHOWWINDOW);
}

// The control's rectangle in the dialog's client coordinates.
Rect ClientRectOf(const CTerminalDlg& dlg, int id) {
    Window* control = dlg.GetDlgItem(id);
    if (!control) return {};
    Rect r = control->GetWindowRect();
    dlg.ScreenToClient(&r);
    return r;
}

}  // namespace

CtrlAnchor CTerminalDlg::MeasureAnchor(int id) const {
    const Rect r = ClientRectOf(*this, id);
    return {r.left, m_rcClient.bottom - r.top, m_rcClient.right - r.left};
}

CtrlExtent CTerminalDlg::MeasureExtent(int id) const {
    const Rect r = ClientRectOf(*this, id);
    return {r.Width(), r.Height(), m_rcClient.right - r.Width()};
}

// Runs on the window as its template made it, before the panel and the
// status bar exist.
void CTerminalDlg::CaptureLayout() {
    m_rcClient = GetClientRect();
    m_nRxBottomGap = m_rcClient.bottom - ClientRectOf(*this, IDC_RECEIVE).bottom;
    for (int i = 0; i < kAnchorCount; ++i) m_anchor[i] = MeasureAnchor(g_anchorIds[i]);
    m_sendGroupExtent = MeasureExtent(IDC_SEND_GROUP);
    m_sendEditExtent = MeasureExtent(IDC_SEND_TEXT);
    m_sendGroupAnchor = MeasureAnchor(IDC_SEND_GROUP);
    m_sendEditAnchor = MeasureAnchor(IDC_SEND_TEXT);
    m_windowGroupAnchor = MeasureAnchor(IDC_WINDOW_GROUP);
}

// The panel starts where the window group starts and keeps the window
// group's right margin (the panel template's own width); it reaches 2 px
// past the right edge, so the receive display ends 2 px before the panel.
void CTerminalDlg::CreatePanel() {
    g_extendPanel.Create(this);
    const int x = m_windowGroupAnchor.x;
    g_extendPanel.SetWindowPos(nullptr, x, 0, m_rcClient.right - x,
                               m_rcClient.bottom - m_nRxBottomGap, SWP_NOZORDER | SWP_SHOWWINDOW);
    g_extendPanel.ShowWindow(SW_HIDE);
    m_nPanelWidth = m_rcClient.right - m_windowGroupAnchor.x + 2;
}

void CTerminalDlg::OnSize(unsigned, int cx, int cy) {
    // The message also comes while the window is being made, before the
    // bar exists; a minimised window (0 x 0) moves nothing.
    if (!g_statusBar.IsWindow() || cx == 0 || cy == 0) return;
    g_statusBar.MoveWindow(0, cy - m_nStatusBarHeight, cx, m_nStatusBarHeight, true);
    // The extra panes stay at the right end.
    if (!m_sendSuffix.IsNone() || m_lineChoices.showLines) ShowExtrasPanes();

    for (int i = 0; i < kAnchorCount; ++i) {
        if (Window* control = GetDlgItem(g_anchorIds[i]))
            control->SetWindowPos(nullptr, m_anchor[i].x, cy - m_anchor[i].fromBottom, 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER);
    }
    if (Window* group = GetDlgItem(IDC_SEND_GROUP))
        group->MoveWindow(m_sendGroupAnchor.x, cy - m_sendGroupAnchor.fromBottom,
                          std::max(cx - m_sendGroupExtent.spare, m_sendGroupExtent.width),
                          m_sendGroupExtent.height);
    m_editSend.MoveWindow(m_sendEditAnchor.x, cy - m_sendEditAnchor.fromBottom,
                          NotNegative(cx - m_sendEditExtent.spare), m_sendEditExtent.height);
    const int rxHeight = NotNegative(cy - m_nRxBottomGap);
    const int rxWidth = NotNegative(m_bExtend ? cx - m_nPanelWidth : cx);
    m_editReceive.SetWindowPos(nullptr, 0, 0, rxWidth, rxHeight, SWP_NOMOVE | SWP_NOZORDER);
    if (m_bExtend) DockPanel(m_windowGroupAnchor, m_nPanelWidth, cx, rxHeight);
    // The moved bottom controls leave their old places behind.
    const Rect strip{0, cy - m_nRxBottomGap, cx, cy};
    InvalidateRect(&strip, true);
}

void CTerminalDlg::OnExtend() {
    UpdateData(true);
    m_rcClient = GetClientRect();
    const int w = m_rcClient.right;
    const int h = m_rcClient.bottom;
    const int rxHeight = NotNegative(h - m_nRxBottomGap);
    if (m_bExtend) {
        DockPanel(m_windowGroupAnchor, m_nPanelWidth, w, rxHeight);
        m_editReceive.SetWindowPos(nullptr, 0, 0, NotNegative(w - m_nPanelWidth), rxHeight,
                                   SWP_NOMOVE | SWP_NOZORDER);
    } else {
        g_extendPanel.ShowWindow(SW_HIDE);
        m_editReceive.SetWindowPos(nullptr, 0, 0, NotNegative(w), rxHeight,
                                   SWP_NOMOVE | SWP_NOZORDER);
    }
}
