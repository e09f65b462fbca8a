// The send path: every send, from any source, writes the send edit's text
// through SendData. The send edit keeps one text per mode.
#include <cstdio>
#include <vector>

#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "terminal/hex_input.h"
#include "terminal/send_path.h"
#include "platform/toolkit/message_box.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

// The counters are written unsigned: past 2^31 bytes they read on, never
// negative.
std::string CounterPaneText() {
    char text[64];
    std::snprintf(text, sizeof text, " Rx:%u  Tx:%u",
                  static_cast<unsigned>(g_comPort.m_nRxTotal.load()),
                  static_cast<unsigned>(g_comPort.m_nTxTotal.load()));
    return text;
}

void CTerminalDlg::OnSend() { SendData(); }

void CTerminalDlg::SendData() {
    if (!g_comPort.IsOpen()) return;
    std::string text = m_editSend.GetWindowText();
    std::vector<std::uint8_t> buffer(text.begin(), text.end());
    auto length = static_cast<std::uint32_t>(buffer.size());
    if (m_bHexSend == 1) length = static_cast<std::uint32_t>(HexToBytes(text, buffer.data()));
    const bool busy = SendShowsBusy(m_bAutoSend, length, g_comPort.m_dwBaudRate);
    if (busy) {
        m_btnSend.SetWindowText("发送中");
        m_btnSend.EnableWindow(false);
        // The write blocks this thread; the caption must be on screen first.
        m_btnSend.UpdateWindow();
    }
    g_comPort.Write(buffer.data(), length);
    if (busy) {
        m_btnSend.SetWindowText("发送");
        m_btnSend.EnableWindow(true);
    }
    g_statusBar.SetText(kCounterPane, CounterPaneText());
}

void CTerminalDlg::OnSendTextUpdate() {
    if (m_bHexSend == 1) {
        CleanHexInput(this, IDC_SEND_TEXT);
        m_strTxHex = m_editSend.GetWindowText();
    } else {
        m_strTxText = m_editSend.GetWindowText();
    }
}

void CTerminalDlg::OnHexSend() {
    UpdateData(true);
    if (m_bHexSend == 1) {
        m_strTxText = m_editSend.GetWindowText();
        m_editSend.SetWindowText(m_strTxHex);
    } else {
        m_strTxHex = m_editSend.GetWindowText();
        m_editSend.SetWindowText(m_strTxText);
    }
    m_editSend.SetFocus();
    int end = m_editSend.GetWindowTextLength();
    m_editSend.SetSel(end, end);
    m_editSend.ScrollCaret();
}

void CTerminalDlg::OnClearSend() {
    if (m_editSend.GetWindowTextLength() != 0) {
        int answer = MessageBox(this, "\"确定\"确认清空发送区 \n\"取消\"仅复位发送计数", "清空发送区？",
                                MB_OKCANCEL | MB_ICONQUESTION);
        if (answer == IDOK) {
            m_editSend.SetWindowText("");
            (m_bHexSend == 1 ? m_strTxHex : m_strTxText).clear();
        }
    }
    g_comPort.m_nTxTotal = 0;
    g_statusBar.SetText(kCounterPane, CounterPaneText());
    m_editSend.SetFocus();
}

void CTerminalDlg::OnSendTextSetFocus() { g_statusBar.SetText(kMessagePane, "Ctrl+Enter 换行"); }
void CTerminalDlg::OnCountSetFocus() { g_statusBar.SetText(kMessagePane, " 不限次数输入0"); }
void CTerminalDlg::OnHintKillFocus() { g_statusBar.SetText(kMessagePane, kIdleText); }
