// The send suffix's menu, pane and settings (send_extras.h).
#include "terminal/send_extras.h"

#include <algorithm>

#include "platform/files/file.h"
#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/message_box.h"
#include "port/com_port.h"
#include "settings/extras_file.h"
#include "terminal/globals.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// Texts of the menu; the access keys are the letters a user would guess.
const char* const kEndingTexts[kLineEndingCount] = {"无(&N)", "CR (\\r)(&R)", "LF (\\n)(&L)",
                                                    "CR LF (\\r\\n)(&B)"};
// Entry i must stay the text of Checksum value i (None, Modbus, Ccitt, Xor, Sum8), because the
// menu gives entry i the id ID_SUFFIX_CHECKSUM_FIRST + i and OnSuffixCommand turns that id back
// into the enum by subtracting the first id.
const char* const kChecksumTexts[kChecksumCount] = {
    "无(&N)", "Modbus CRC-16 (低字节在前)(&M)", "CRC-16/CCITT (高字节在前)(&C)",
    "异或校验 XOR(&X)", "累加和 (8位)(&S)"};

// Builds one submenu whose ids run from firstId to firstId + count - 1 and checks only the entry
// at chosen. For example, the endings with chosen 3 get ids 0x8100 to 0x8103, and only 0x8103 (CR
// LF) is checked. A chosen outside 0..count-1 checks none.
std::vector<MenuEntry> Choices(const char* const* texts, int count, int firstId, int chosen) {
    std::vector<MenuEntry> entries;
    for (int i = 0; i < count; ++i) {
        MenuEntry entry;
        entry.id = firstId + i;
        entry.text = texts[i];
        entry.checked = i == chosen;
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

void CTerminalDlg::InitSendExtras() {
    const ExtrasValues v = ReadExtrasFile(kExtrasFileName);
    m_sendSuffix.ending = static_cast<LineEnding>(v.lineEnding);
    m_sendSuffix.checksum = static_cast<Checksum>(v.checksum);
    m_stampKind = static_cast<StampKind>(v.stamps);
    // Only a stored 1 turns on logging the display's text; any other value means the bytes.
    m_bLogDisplay = v.logText == 1;
    m_strLogFolder = v.logFolder;
    InitReceiveExtras();
    // The lambda reads m_sendSuffix each time it runs, so the check marks follow the choice
    // current at that moment, not the one read from the file above.
    SetContextMenuExtras(m_editSend, [this] {
        MenuEntry ending;
        ending.text = "发送时添加行尾(&E)";
        ending.submenu = Choices(kEndingTexts, kLineEndingCount, ID_SUFFIX_ENDING_FIRST,
                                 static_cast<int>(m_sendSuffix.ending));
        MenuEntry checksum;
        checksum.text = "发送时添加校验(&K)";
        checksum.submenu = Choices(kChecksumTexts, kChecksumCount, ID_SUFFIX_CHECKSUM_FIRST,
                                   static_cast<int>(m_sendSuffix.checksum));
        return std::vector<MenuEntry>{ending, checksum};
    });
    // Lays out the panes for the suffix just read; this does nothing unless the status bar already
    // exists.
    ShowExtrasPanes();
}

// The two id ranges do not overlap, so one id changes at most one field. For example, 0x8112 gives
// Checksum value 2, Ccitt. An id in neither range changes nothing but still lays out the panes
// again.
void CTerminalDlg::OnSuffixCommand(int id) {
    if (id >= ID_SUFFIX_ENDING_FIRST && id <= ID_SUFFIX_ENDING_LAST)
        m_sendSuffix.ending = static_cast<LineEnding>(id - ID_SUFFIX_ENDING_FIRST);
    if (id >= ID_SUFFIX_CHECKSUM_FIRST && id <= ID_SUFFIX_CHECKSUM_LAST)
        m_sendSuffix.checksum = static_cast<Checksum>(id - ID_SUFFIX_CHECKSUM_FIRST);
    ShowExtrasPanes();
}

// With no suffix and no line pane the bar has the design's four panes
// exactly; each shown extra takes a pane at the right end from the message
// pane: the suffix's first, then the modem lines'.
void CTerminalDlg::ShowExtrasPanes() {
    if (!g_statusBar.IsWindow()) return;
    std::vector<int> widths;
    std::vector<std::string> texts;
    if (!m_sendSuffix.IsNone()) {
        widths.push_back(kSuffixPaneWidth);
        texts.push_back(SendSuffixPaneText(m_sendSuffix));
    }
    if (m_lineChoices.showLines) {
        widths.push_back(kLinesPaneWidth);
        texts.push_back(LinesPaneText(g_comPort.ModemLines(), g_comPort.m_nFlowControl));
    }
    // Right edges, in pixels, of the design's first three panes; the message pane starts at 415.
    std::vector<int> edges = {96, 261, 415};
    int taken = 0;
    for (int w : widths) taken += w;
    const int width = g_statusBar.GetClientRect().Width();
    // The shown extras are packed against the bar's right end, but never left of 415. For example,
    // at width 800 with only the suffix: taken 120, edge 680, edges {96, 261, 415, 680, -1}. At
    // width 500 the edge stays at 415 and the message pane has no width.
    int edge = std::max(415, width - taken);
    if (!widths.empty()) edges.push_back(edge);
    // Adds an edge after every extra but the last; the last pane runs on to the closing -1. With
    // two extras the list is {96, 261, 415, e, e + 120, -1}.
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
        edge += widths[i];
        edges.push_back(edge);
    }
    edges.push_back(-1);
    g_statusBar.SetParts(edges);
    // The texts hold only the shown extras, so with no suffix the lines pane's text goes to pane
    // kSuffixPane.
    for (std::size_t i = 0; i < texts.size(); ++i)
        g_statusBar.SetText(kSuffixPane + static_cast<int>(i), texts[i]);
}

void CTerminalDlg::SaveSendExtras() {
    // Any field of v not set here or by PutLineExtras is saved with ExtrasValues's default value.
    ExtrasValues v;
    v.lineEnding = static_cast<int>(m_sendSuffix.ending);
    v.checksum = static_cast<int>(m_sendSuffix.checksum);
    PutLineExtras(v);
    v.stamps = static_cast<int>(m_stampKind);
    v.logText = m_bLogDisplay ? 1 : 0;
    v.logFolder = m_strLogFolder;
    v.remotePorts = m_remotePorts;
    const platform::Status saved = SaveExtrasFile(kExtrasFileName, v);
    // Called from OnDestroy, so the box has no owner window; the failure is only reported.
    if (!saved.ok()) {
        MessageBox(nullptr,
                   "保存附加设置失败, 本次的附加设置未能保存。\n文件: " +
                       platform::absolutePath(kExtrasFileName) + "\n原因: " + saved.message(),
                   std::string(), MB_OK | MB_ICONERROR);
    }
}
