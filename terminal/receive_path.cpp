// The receive path: bytes read from the port extend the text and HEX views
// and the new piece of the shown view is appended to the receive display.
#include <algorithm>

#include "panel/extend_panel.h"
#include "platform/files/file.h"
#include "platform/timer/timer_service.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_box.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/rx_store.h"
#include "terminal/rx_text.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

std::uint32_t g_dwThisRx = 0;
std::uint32_t g_dwLastRx = 0;

namespace {

// One notice reads on until the port has nothing waiting, up to this many
// reads (256 KiB), so that a device that fills the port is read in long
// runs; the watcher announces at once what is left after the last read,
// and between two notices the window paints and serves the user.
constexpr int kReadsPerNotice = 64;
// Saving writes the display's text in pieces of this size, so that a text
// of gigabytes is never copied whole.
constexpr TextPos kSavePiece = TextPos{1} << 20;

void MoveCaretToEnd(ReceiveDisplay& display) {
    display.SetSelection(display.GetTextLength(), -1);
    display.ScrollCaret();
}

platform::Status WriteDisplay(const ReceiveDisplay& display, platform::File& file) {
    const TextPos size = display.GetTextLength();
    for (TextPos at = 0; at < size; at += kSavePiece) {
        const std::string piece = display.GetTextRange(at, std::min(size, at + kSavePiece));
        platform::Status written = file.writeAll(piece.data(), piece.size());
        if (!written.ok()) return written;
    }
    return file.close();
}

}  // namespace

LResult CTerminalDlg::OnPortData(WParam, LParam) {
    for (int reads = 0; reads < kReadsPerNotice; ++reads) {
        std::uint32_t n = g_comPort.Read(g_pRxBuffer, kRxBufferSize - 1);
        if (n == 0) break;
        TakeReceivedBytes(g_pRxBuffer, n, g_comPort.QuietMsBeforeRead());
    }
    return 0;
}

// Both views grow by this read in the store, which keeps the bytes once;
// the display shows the store's content and is told what it gained. The
// frame-gap break goes where the device was quiet (quietMs before these
// bytes), not where the watcher's pauses put the times of the reads.
void CTerminalDlg::TakeReceivedBytes(const std::uint8_t* bytes, std::uint32_t n,
                                     std::uint32_t quietMs) {
    const RxStore::Pos shownBefore = m_rxStore->ShownSize();
    g_dwThisRx = platform::clockMs();
    const std::uint32_t sinceLast = g_dwThisRx - g_dwLastRx;
    const HeldLead lead =
        DecideHeldLead(bytes, n, m_chPendingLead, sinceLast < kHeldLeadLifetimeMs);
    m_chPendingLead = lead.held;
    m_rxStore->AddRead(bytes, n, lead.joins, lead.held != 0);

    MoveCaretToEnd(m_editReceive);
    if (g_extendPanel.m_bNewline != 0 && quietMs >= g_extendPanel.m_nFrameGap &&
        m_editReceive.GetTextLength() != 0) {
        m_rxStore->ShowBreak();
        m_editReceive.ContentAppended();
    }
    g_dwLastRx = g_dwThisRx;
    ReadTime time{g_dwThisRx, 0};
    if (m_stampKind == StampKind::Clock) time.msOfDay = platform::localMsOfDay();
    m_rxStore->ShowPiece(m_bHexShow ? RxStore::View::Hex : RxStore::View::Text, m_stampKind, time);
    m_editReceive.ContentAppended();
    g_statusBar.SetText(kCounterPane, CounterPaneText());
    LogRead(bytes, n, shownBefore);
}

void CTerminalDlg::OnClearReceive() {
    CancelSearch();
    m_rxStore->Clear();
    m_editReceive.ShowContent(RxStore::Shown(m_rxStore));
    g_comPort.m_nRxTotal = 0;
    g_comPort.m_nTxTotal = 0;
    m_chPendingLead = 0;
    g_statusBar.SetText(kCounterPane, CounterPaneText());
    m_editReceive.SetFocus();
}

void CTerminalDlg::OnHexShow() {
    UpdateData(true);
    CancelSearch();
    m_rxStore->ShowView(m_bHexShow == 1 ? RxStore::View::Hex : RxStore::View::Text);
    m_editReceive.ShowContent(RxStore::Shown(m_rxStore));
    MoveCaretToEnd(m_editReceive);
    m_editReceive.SetFocus();
}

void CTerminalDlg::OnSaveWindow() {
    FileDialog dialog(false, "txt", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "文本文档(*.txt)|*.txt|所有文件(*.*)|*.*||", this);
    dialog.SetTitle("保存窗口");
    if (dialog.DoModal() != IDOK) return;
    // A file that cannot be made or written is reported and changes nothing
    // else; the success message is shown only after a complete write.
    auto file = platform::File::open(dialog.GetNativePath(), platform::File::Mode::CreateWrite);
    const platform::Status written =
        file.ok() ? WriteDisplay(m_editReceive, file.value()) : file.status();
    if (!written.ok()) {
        MessageBox("保存数据失败: " + written.message(), MB_OK | MB_ICONERROR);
        return;
    }
    MessageBox("保存数据成功!", MB_OK | MB_ICONINFORMATION);
}
