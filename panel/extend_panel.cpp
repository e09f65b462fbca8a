// The panel object, its window's start-up, data exchange, keys and message
// map.
#include "panel/extend_panel.h"

#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/message_map.h"
#include "resources/extend_template.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

CExtendPanel::CExtendPanel() : Dialog(ExtendTemplate()) {}

CExtendPanel::~CExtendPanel() = default;

// Fourth of the application's globals: after the status bar, before the
// port object, so it outlives the port's closing at exit.
CExtendPanel g_extendPanel __attribute__((init_priority(1004)));
CTerminalDlg* g_pMainDlg = nullptr;

void CExtendPanel::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    int loopSend = m_bLoopSend;
    DDX_Check(dx, IDC_LOOP_SEND, loopSend);
    m_bLoopSend = loopSend;
    DDX_Check(dx, IDC_NEWLINE, m_bNewline);
}

const MessageMap* CExtendPanel::GetMessageMap() const {
    using M = MapFor<CExtendPanel>;
    static const MessageMap map([] {
        std::vector<MessageMapEntry> entries;
        for (int id : IDC_SLOT_SEND)
            entries.push_back(M::OnCommand(BN_CLICKED, id, &CExtendPanel::OnSlotSend));
        entries.push_back(M::OnCommand(BN_CLICKED, IDC_LOOP_SEND, &CExtendPanel::OnLoopSend));
        for (int id : IDC_SLOT_TEXT)
            entries.push_back(M::OnCommand(EN_CHANGE, id, &CExtendPanel::OnSlotTextChange));
        entries.push_back(M::OnCommand(BN_CLICKED, IDC_NEWLINE, &CExtendPanel::OnNewline));
        for (int id : IDC_SLOT_HEX)
            entries.push_back(M::OnCommand(BN_CLICKED, id, &CExtendPanel::OnSlotHex));
        entries.push_back(M::OnCommand(BN_CLICKED, IDC_CHOOSE_FILE, &CExtendPanel::OnChooseFile));
        entries.push_back(M::OnCommand(BN_CLICKED, IDC_SEND_FILE, &CExtendPanel::OnSendFile));
        return entries;
    }());
    return &map;
}

bool CExtendPanel::OnInitDialog() {
    Dialog::OnInitDialog();
    g_pMainDlg = dynamic_cast<CTerminalDlg*>(GetParent());
    SetDlgItemInt(IDC_FRAME_GAP, 500);
    SetDlgItemInt(IDC_LOOP_INTERVAL, 1000);
    SetDlgItemText(IDC_FILE_PATH, "要发送的文件");
    UpdateData(false);
    return true;
}

// Enter and Esc would reach the terminal window (a send, a close): in the
// panel they do nothing.
bool CExtendPanel::PreTranslateMessage(const Msg& msg) {
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE))
        return true;
    return Dialog::PreTranslateMessage(msg);
}
