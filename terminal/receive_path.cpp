// The receive path: bytes read from the port extend the text and HEX views
// and the new piece of the shown view is appended to the receive display.
#include <cstdio>

#include "panel/extend_panel.h"
#include "platform/timer/timer_service.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/files/file.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "terminal/rx_text.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

std::uint32_t g_dwThisRx = 0;
std::uint32_t g_dwLastRx = 0;

namespace {

// One notice reads on until the port has nothing waiting, up to this many
// reads (1 MiB), so that the input never falls behind the line: the
// watcher pauses up to 50 ms after each notice while one read takes at most
// 4096 bytes, which alone would cap the intake near 80 000 bytes/s. What is
// left after the last read is announced again by the watcher.
constexpr int kReadsPerNotice = 256;

void MoveCaretToEnd(Edit& display) {
    int end = display.GetWindowTextLength();
    display.SetSel(end, -1);
    display.ScrollCaret();
}

}  // namespace

LResult CTerminalDlg::OnPortData(WParam, LParam) {
    for (int reads = 0; reads < kReadsPerNotice; ++reads) {
        std::uint32_t n = g_comPort.Read(g_pRxBuffer, kRxBufferSize - 1);
        if (n == 0) break;
        TakeReceivedBytes(g_pRxBuffer, n);
    }
    return 0;
}

void CTerminalDlg::TakeReceivedBytes(const std::uint8_t* bytes, std::uint32_t n) {
    g_dwThisRx = platform::clockMs();
    const std::uint32_t sinceLast = g_dwThisRx - g_dwLastRx;
    std::string piece = BuildTextPiece(bytes, n, m_chPendingLead, sinceLast < kHeldLeadLifetimeMs);
    std::string hex;
    BytesToHex(bytes, static_cast<std::int32_t>(n), hex);
    m_strRxText += piece;
    m_strRxHex += hex;

    MoveCaretToEnd(m_editReceive);
    if (g_extendPanel.m_bNewline != 0 && sinceLast >= g_extendPanel.m_nFrameGap &&
        m_editReceive.GetWindowTextLength() != 0)
        m_editReceive.ReplaceSel("\r\n", false);
    g_dwLastRx = g_dwThisRx;
    m_editReceive.ReplaceSel(m_bHexShow ? hex : piece, false);
    g_statusBar.SetText(kCounterPane, CounterPaneText());
}

void CTerminalDlg::OnClearReceive() {
    std::string().swap(m_strRxText);
    std::string().swap(m_strRxHex);
    m_editReceive.SetWindowText("");
    g_comPort.m_nRxTotal = 0;
    g_comPort.m_nTxTotal = 0;
    m_chPendingLead = 0;
    g_statusBar.SetText(kCounterPane, CounterPaneText());
    m_editReceive.SetFocus();
}

void CTerminalDlg::OnHexShow() {
    UpdateData(true);
    m_editReceive.SetWindowText(m_bHexShow == 1 ? m_strRxHex : m_strRxText);
    MoveCaretToEnd(m_editReceive);
    m_editReceive.SetFocus();
}

void CTerminalDlg::OnSaveWindow() {
    FileDialog dialog(false, "txt", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "文本文档(*.txt)|*.txt|所有文件(*.*)|*.*||", this);
    dialog.SetTitle("保存窗口");
    if (dialog.DoModal() != IDOK) return;
    std::string text = m_editReceive.GetWindowText();
    // A file that cannot be made or written is reported and changes nothing
    // else; the success message is shown only after a complete write.
    auto file = platform::File::open(dialog.GetNativePath(), platform::File::Mode::CreateWrite);
    platform::Status written = file.ok() ? file.value().writeAll(text.data(), text.size())
                                         : file.status();
    if (written.ok() && file.ok()) written = file.value().close();
    if (!written.ok()) {
        MessageBox("保存数据失败: " + written.message(), MB_OK | MB_ICONERROR);
        return;
    }
    MessageBox("保存数据成功!", MB_OK | MB_ICONINFORMATION);
}
