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
#include "platform/toolkit/window_thread.h"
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

void CTerminalDlg::SendData() { SendData(nullptr); }

// From a sender thread, the text is taken and the busy caption shown by the
// window thread, while the write blocks only the sender.
bool CTerminalDlg::SendData(const std::function<bool()>& wanted) {
    if (!g_comPort.IsOpen()) return false;
    std::vector<std::uint8_t> buffer;
    std::uint32_t length = 0;
    bool busy = false;
    bool taken = false;
    // The control that had the focus before the button was disabled, and
    // the one that has it after (the same unless the disabling moved it).
    // Controls, not ids: the panel's controls share ids with this window's.
    Window* focusBefore = nullptr;
    Window* focusAfter = nullptr;
    RunOnWindowThread([&] {
        if (!g_comPort.IsOpen() || (wanted && !wanted())) return;
        taken = true;
        std::string text = m_editSend.GetWindowText();
        buffer.assign(text.begin(), text.end());
        length = static_cast<std::uint32_t>(buffer.size());
        if (m_bHexSend == 1) length = static_cast<std::uint32_t>(HexToBytes(text, buffer.data()));
        length = AppendSendSuffix(buffer, length, m_sendSuffix);
        busy = SendShowsBusy(m_bAutoSend, length, g_comPort.m_dwBaudRate);
        if (busy) {
            // Disabling the focused button moves the focus on to the next
            // control (the receive 清空, where the next Space would clear
            // everything); it goes back to the button after the write.
            focusBefore = GetFocus();
            m_btnSend.SetWindowText("发送中");
            m_btnSend.EnableWindow(false);
            focusAfter = GetFocus();
            // The write blocks its thread; the caption must be on screen first.
            m_btnSend.UpdateWindow();
        }
    });
    if (!taken) return false;
    g_comPort.Write(buffer.data(), length);
    if (busy) {
        RunOnWindowThread([&] {
            m_btnSend.SetWindowText("发送");
            m_btnSend.EnableWindow(true);
            // Only a focus the disabling moved goes back, and only while it
            // is still where the disabling put it: a user who moved it
            // during a sender thread's write keeps their choice.
            if (focusBefore != focusAfter && focusBefore != nullptr && focusBefore->IsWindow() &&
                GetFocus() == focusAfter)
                focusBefore->SetFocus();
        });
    }
    g_statusBar.SetText(kCounterPane, CounterPaneText());
    return true;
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
void CTerminalDlg::OnHintKillFocus() { g_statusBar.SetText(kMessagePane, IdleMessage()); }
