// The send path: every send, from any source, writes the send edit's text
// through SendData.
#include <cstdio>
#include <vector>

#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "terminal/terminal_dlg.h"

std::string CounterPaneText() {
    char text[64];
    std::snprintf(text, sizeof text, " Rx:%u  Tx:%u", g_comPort.m_nRxTotal.load(),
                  g_comPort.m_nTxTotal.load());
    return text;
}

void CTerminalDlg::OnSend() { SendData(); }

void CTerminalDlg::SendData() {
    if (!g_comPort.IsOpen()) return;
    std::string text = m_editSend.GetWindowText();
    std::vector<std::uint8_t> buffer(text.begin(), text.end());
    auto length = static_cast<std::uint32_t>(buffer.size());
    if (m_bHexSend == 1) length = static_cast<std::uint32_t>(HexToBytes(text, buffer.data()));
    const bool busy = m_bAutoSend == 0 && length > g_comPort.m_dwBaudRate / 10;
    if (busy) {
        m_btnSend.SetWindowText("发送中");
        m_btnSend.EnableWindow(false);
    }
    g_comPort.Write(buffer.data(), length);
    if (busy) {
        m_btnSend.SetWindowText("发送");
        m_btnSend.EnableWindow(true);
    }
    g_statusBar.SetText(kCounterPane, CounterPaneText());
}
