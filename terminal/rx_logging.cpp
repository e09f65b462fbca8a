// Logging to a file in the window (receive_extras.h): the commands of the
// display's menu, the message pane while a log runs, and a failed write.
#include <cstdio>
#include <ctime>

#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_box.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/receive_extras.h"
#include "terminal/rx_log.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// std::localtime shares one result among callers; only the window thread
// asks for it.
std::string AutomaticLogName(const std::string& port) {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", local);
    return port + "_" + stamp + ".log";
}

void CTerminalDlg::OnLogCommand(int id) {
    switch (id) {
        case ID_LOG_START:
            if (!m_rxLog) StartLog();
            break;
        case ID_LOG_PAUSE:
            if (m_rxLog) m_bLogPaused = !m_bLogPaused;
            break;
        case ID_LOG_STOP:
            StopLog();
            break;
        case ID_LOG_BYTES:
        case ID_LOG_DISPLAY:
            m_bLogDisplay = id == ID_LOG_DISPLAY;
            break;
        default:
            break;
    }
    ShowLogPane();
}

// The dialog offers the automatic name in the folder of the last log, so
// Enter takes it; the user may name any file instead.
void CTerminalDlg::StartLog() {
    FileDialog dialog(false, "log", m_strLogFolder + AutomaticLogName(g_comPort.m_strPortName),
                      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "日志文件(*.log)|*.log|文本文档(*.txt)|*.txt|所有文件(*.*)|*.*||", this);
    dialog.SetTitle("记录到文件");
    if (dialog.DoModal() != IDOK) return;
    const platform::toolkit::WindowHandle window = GetSafeHwnd();
    auto log =
        RxLog::Start(dialog.GetNativePath(), [window] { window.PostMessage(WM_LOG_FAILED); });
    if (!log.ok()) {
        MessageBox("无法创建记录文件。\n文件: " + dialog.GetPathName() +
                       "\n原因: " + log.status().message(),
                   MB_OK | MB_ICONERROR);
        return;
    }
    m_rxLog = std::move(log.value());
    m_bLogPaused = false;
    m_strLogPath = dialog.GetPathName();
    m_strLogFolder = FolderOf(m_strLogPath);
}

// Stop writes what is pending and closes the file; a failure there is the
// same news as a failed write.
void CTerminalDlg::StopLog() {
    if (!m_rxLog) return;
    const platform::Status stopped = m_rxLog->Stop();
    m_rxLog.reset();
    ShowLogPane();
    if (!stopped.ok()) {
        MessageBox("写入记录文件失败, 记录已停止。\n文件: " + m_strLogPath +
                       "\n原因: " + stopped.message(),
                   MB_OK | MB_ICONERROR);
    }
}

LResult CTerminalDlg::OnLogFailed(WParam, LParam) {
    StopLog();
    return 0;
}

void CTerminalDlg::ShowLogPane() {
    if (!m_rxLog)
        SetIdleMessage({});
    else
        SetIdleMessage((m_bLogPaused ? "记录已暂停: " : "正在记录: ") + m_strLogPath);
    if (g_statusBar.IsWindow()) g_statusBar.SetText(kMessagePane, IdleMessage());
}

// What one read gave: its bytes, or what it added to the display (breaks,
// stamps and its piece of the view shown), read from the store.
void CTerminalDlg::LogRead(const std::uint8_t* bytes, std::uint32_t n, RxStore::Pos shownBefore) {
    if (!m_rxLog || m_bLogPaused) return;
    if (!m_bLogDisplay) return m_rxLog->Append(bytes, n);
    const RxStore::Pos gain = m_rxStore->ShownSize() - shownBefore;
    if (gain <= 0) return;
    m_logPiece.resize(static_cast<std::size_t>(gain));
    m_rxStore->ReadShown(shownBefore, m_logPiece.data(), m_logPiece.size());
    m_rxLog->Append(m_logPiece.data(), m_logPiece.size());
}
