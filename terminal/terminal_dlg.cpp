// The terminal window's construction, start-up, keyboard rules, painting
// and teardown.
#include "terminal/terminal_dlg.h"

#include "panel/extend_panel.h"
#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/keyboard.h"
#include "platform/toolkit/message_map.h"
#include "platform/toolkit/receive_display.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "resources/terminal_template.h"
#include "terminal/globals.h"
#include "terminal/hot_plug.h"
#include "terminal/pacing.h"
#include "terminal/receive_extras.h"
#include "terminal/remote_ports.h"
#include "terminal/send_extras.h"

using namespace platform::toolkit;

namespace {

Icon LoadIconById(int id, int size) {
    std::string_view png = IconImage(id);
    return Icon::FromImageData(png.data(), png.size(), size, size);
}

}  // namespace

CTerminalDlg::CTerminalDlg(Window* parent) : Dialog(TerminalTemplate(), parent) {
    RegisterReceiveDisplayClass();  // the template's receive display is of this class
    m_hIcon = LoadIconById(IDI_MAINFRAME, 0);
    m_hIconOpen = LoadIconById(IDI_PORT_OPEN, 13);
    m_hIconClosed = LoadIconById(IDI_PORT_CLOSED, 13);
}

CTerminalDlg::~CTerminalDlg() = default;

void CTerminalDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_AUTO_INTERVAL, m_editInterval);
    DDX_Control(dx, IDC_AUTO_COUNT, m_editCount);
    DDX_Control(dx, IDC_SEND, m_btnSend);
    DDX_Control(dx, IDC_SEND_TEXT, m_editSend);
    DDX_Control(dx, IDC_RECEIVE, m_editReceive);
    DDX_Control(dx, IDC_OPEN, m_btnOpen);
    DDX_Control(dx, IDC_PORT, m_comboPort);
    DDX_Control(dx, IDC_BAUD, m_comboBaud);
    DDX_Control(dx, IDC_DATABITS, m_comboDataBits);
    DDX_Control(dx, IDC_STOPBITS, m_comboStopBits);
    DDX_Control(dx, IDC_PARITY, m_comboParity);
    DDX_Check(dx, IDC_HEX_SEND, m_bHexSend);
    DDX_Check(dx, IDC_HEX_SHOW, m_bHexShow);
    DDX_Check(dx, IDC_AUTO_SEND, m_bAutoSend);
    DDX_Check(dx, IDC_EXTEND, m_bExtend);
}

const MessageMap* CTerminalDlg::GetMessageMap() const {
    using M = MapFor<CTerminalDlg>;
    static const MessageMap map({
        M::OnPaint(&CTerminalDlg::OnPaint),
        M::OnSize(&CTerminalDlg::OnSize),
        M::OnCommand(CBN_SELCHANGE, IDC_BAUD, &CTerminalDlg::OnSelChangeBaud),
        M::OnCommand(BN_CLICKED, IDC_OPEN, &CTerminalDlg::OnOpenClose),
        M::OnCommand(CBN_SELCHANGE, IDC_DATABITS, &CTerminalDlg::OnSelChangeDataBits),
        M::OnCommand(CBN_SELCHANGE, IDC_STOPBITS, &CTerminalDlg::OnSelChangeStopBits),
        M::OnCommand(CBN_SELCHANGE, IDC_PARITY, &CTerminalDlg::OnSelChangeParity),
        M::OnCommand(CBN_SELCHANGE, IDC_PORT, &CTerminalDlg::OnSelChangePort),
        M::OnCommand(BN_CLICKED, IDC_CLEAR_RECEIVE, &CTerminalDlg::OnClearReceive),
        M::OnCommand(BN_CLICKED, IDC_HEX_SEND, &CTerminalDlg::OnHexSend),
        M::OnCommand(BN_CLICKED, IDC_HEX_SHOW, &CTerminalDlg::OnHexShow),
        M::OnCommand(BN_CLICKED, IDC_SEND, &CTerminalDlg::OnSend),
        M::OnMessage(WM_PORT_DATA, &CTerminalDlg::OnPortData),
        M::OnDeviceChange(&CTerminalDlg::OnDeviceChange),
        M::OnMessage(WM_PORT_GONE, &CTerminalDlg::OnPortGone),
        M::OnMessage(WM_PORT_LINES, &CTerminalDlg::OnPortLines),
        M::OnMessage(WM_PORT_CONNECTED, &CTerminalDlg::OnPortConnected),
        M::OnMessage(WM_PORT_SETTINGS, &CTerminalDlg::OnPortSettings),
        M::OnCommand(EN_UPDATE, IDC_SEND_TEXT, &CTerminalDlg::OnSendTextUpdate),
        M::OnCommand(BN_CLICKED, IDC_SAVE_WINDOW, &CTerminalDlg::OnSaveWindow),
        M::OnCommand(BN_CLICKED, IDC_AUTO_SEND, &CTerminalDlg::OnAutoSend),
        M::OnCommand(EN_SETFOCUS, IDC_AUTO_COUNT, &CTerminalDlg::OnCountSetFocus),
        M::OnCommand(EN_KILLFOCUS, IDC_AUTO_COUNT, &CTerminalDlg::OnHintKillFocus),
        M::OnDestroy(&CTerminalDlg::OnDestroy),
        M::OnCommand(BN_CLICKED, IDC_EXTEND, &CTerminalDlg::OnExtend),
        M::OnCommand(EN_SETFOCUS, IDC_SEND_TEXT, &CTerminalDlg::OnSendTextSetFocus),
        M::OnCommand(EN_KILLFOCUS, IDC_SEND_TEXT, &CTerminalDlg::OnHintKillFocus),
        M::OnCommand(BN_CLICKED, IDC_CLEAR_SEND, &CTerminalDlg::OnClearSend),
        M::OnCommandRange(ID_SUFFIX_ENDING_FIRST, ID_SUFFIX_CHECKSUM_LAST,
                          &CTerminalDlg::OnSuffixCommand),
        M::OnCommandRange(ID_LINE_DTR, ID_LINE_LAST, &CTerminalDlg::OnLineCommand),
        M::OnCommandRange(ID_REMOTE_ADD, ID_REMOTE_REMOVE, &CTerminalDlg::OnRemotePortCommand),
        M::OnCommandRange(ID_STAMP_FIRST, ID_STAMP_LAST, &CTerminalDlg::OnStampCommand),
        M::OnCommandRange(ID_LOG_START, ID_LOG_DISPLAY, &CTerminalDlg::OnLogCommand),
        M::OnMessage(WM_LOG_FAILED, &CTerminalDlg::OnLogFailed),
        M::OnCommandRange(ID_FIND, ID_FIND_PREVIOUS, &CTerminalDlg::OnFindCommand),
        M::OnMessage(WM_SEARCH_STEP, &CTerminalDlg::OnSearchStep),
    });
    return &map;
}

bool CTerminalDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    m_editReceive.LimitText(0);
    m_editSend.LimitText(0);
    m_chPendingLead = 0;
    m_editReceive.ShowContent(RxStore::Shown(m_rxStore));

    CaptureLayout();
    CreatePanel();
    CreateStatusBar();
    InitSendExtras();
    InitLineExtras();
    InitRemotePorts();
    // Watching starts before the first scan: a port that comes or goes
    // after that scan is noticed.
    m_pDeviceNotices = std::make_unique<CDeviceNotices>(GetSafeHwnd());
    InitLineLists();
    UpdatePortTips();

    UpdateLinePane();
    g_statusBar.SetText(kCounterPane, " Rx:0  Tx:0");
    g_statusBar.SetText(kMessagePane, IdleMessage());
    g_comPort.m_strPortName = SelectedPortName();
    SetDlgItemInt(IDC_AUTO_COUNT, 0);
    // With nothing listed there is nothing to open; the port pane says so
    // (a port plugged in later is opened with 打开串口).
    if (g_comPort.m_strPortName.empty())
        ShowPortState(false, "");
    else
        OpenPort();
    InitTimerResolution();
    return true;
}

// Ctrl+F, F3 and Shift+F3 find in the receive display from anywhere in the
// window, as in the editors users know.
constexpr unsigned kF3 = VK_F1 + 2;

// Keys reach this window's PreTranslateMessage also from a dialog it opened
// (the find dialog), as its owner; those are that dialog's own keys (its
// Enter, its Esc), and the window's shortcuts leave them alone.
bool CTerminalDlg::IsOwnKey(const Msg& msg) const {
    for (const Window* w = msg.hwnd; w; w = w->GetParent()) {
        const auto* dialog = dynamic_cast<const Dialog*>(w);
        if (dialog && !(dialog->GetTemplate().style & DS_CHILD)) return dialog == this;
    }
    return true;
}

bool CTerminalDlg::PreTranslateMessage(const Msg& msg) {
    if (!IsOwnKey(msg)) return Dialog::PreTranslateMessage(msg);
    Window* focus = Window::GetFocus();
    const int focusId = focus ? focus->GetDlgCtrlID() : 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && focusId != IDC_RECEIVE && !ctrl) {
        OnSend();
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        CancelSearch();
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == 'F' && ctrl) {
        OnFind();
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == kF3 && !ctrl) {
        FindAgain(GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    if (msg.message == WM_CHAR && msg.wParam == 1 && ctrl && focusId == IDC_SEND_TEXT) {
        m_editSend.SetSel(0, -1);
        m_editSend.ScrollCaret();
        return true;
    }
    return Dialog::PreTranslateMessage(msg);
}

void CTerminalDlg::OnPaint() {
    // A minimised window is drawn by the window system from the window's
    // icon (set in OnInitDialog); here only the icon-centring rule remains
    // for the toolkits that do hand the minimised client area to the dialog.
    if (!IsIconic()) return;
    Rect client = GetClientRect();
    int x = (client.Width() - m_hIcon.Width() + 1) / 2;
    int y = (client.Height() - m_hIcon.Height() + 1) / 2;
    DrawIcon(x, y, m_hIcon);
}

void CTerminalDlg::OnDestroy() {
    StopLog();  // what was received reaches the file before the window goes
    // A server still being reached is let go now, not when the program ends.
    if (g_comPort.IsConnecting()) g_comPort.Close();
    m_pDeviceNotices.reset();
    FreeRxBuffer();
    // The senders are joined first, then the pacing timer goes: no sender
    // can arm a timer after it. File send joins its thread here too.
    EndSenderThreads();
    g_extendPanel.EndLoopSendThreads();
    g_extendPanel.EndFileSend();
    EndPacing();
    SaveSettings();
    SaveSendExtras();
}
