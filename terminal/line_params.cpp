// Line parameters, port switching and the status bar of the terminal window.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "port/com_port.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/static_icon.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/line_tables.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

// No port named means none was listed when the window started, and none
// has been picked since: the pane says so rather than showing a state of
// nothing.
std::string PortPaneText(const std::string& name, const char* state) {
    return name.empty() ? std::string(kNoPortPaneText) : " " + name + state;
}

}  // namespace

std::string CTerminalDlg::SelectedPortName() const {
    int sel = m_comboPort.GetCurSel();
    return sel >= 0 ? m_comboPort.GetLBText(sel) : std::string();
}

void CTerminalDlg::CreateStatusBar() {
    g_statusBar.Create(this, 0);
    m_nStatusBarHeight = g_statusBar.GetClientRect().Height();
    g_statusBar.SetParts({96, 261, 415, -1});
}

int CTerminalDlg::InitLineLists() {
    for (const char* text : g_strBaudRate) m_comboBaud.AddString(text);
    for (const char* text : g_strByteSize) m_comboDataBits.AddString(text);
    for (const char* text : g_strStopBits) m_comboStopBits.AddString(text);
    for (const char* text : g_strParity) m_comboParity.AddString(text);

    g_comPort.DiscoverPorts(m_portBits);
    m_nPortCount = 0;
    for (int word = 0; word < 4; ++word) {
        if (m_portBits[word] == 0) continue;
        for (int bit = 0; bit < 32; ++bit) {
            if ((m_portBits[word] & (1u << bit)) == 0) continue;
            char name[16];
            std::snprintf(name, sizeof name, "COM%d", 32 * word + bit + 1);
            m_comboPort.AddString(name);
            ++m_nPortCount;
        }
    }

    LoadSettings();

    m_comboPort.SetCurSel(m_nPortSel);
    m_comboBaud.SetCurSel(m_nBaudSel);
    m_comboStopBits.SetCurSel(m_nStopBitsSel);
    m_comboDataBits.SetCurSel(m_nDataBitsSel);
    m_comboParity.SetCurSel(m_nParitySel);

    g_comPort.m_strPortName = SelectedPortName();
    // The lists always hold their tables; a selection outside them (none)
    // reads as the first entry rather than beyond the table.
    auto selected = [](const ComboBox& list) { return std::max(0, list.GetCurSel()); };
    g_comPort.m_dwBaudRate = TableValue(g_strBaudRate[selected(m_comboBaud)]);
    g_comPort.m_nByteSize =
        static_cast<std::uint8_t>(TableValue(g_strByteSize[selected(m_comboDataBits)]));
    g_comPort.m_nParity = static_cast<std::uint8_t>(selected(m_comboParity));
    g_comPort.m_nStopBits = static_cast<std::uint8_t>(selected(m_comboStopBits));
    return 1;
}

void CTerminalDlg::UpdateLinePane() {
    std::string text = std::string(" ") + g_strBaudRate[m_nBaudSel] + "bps" + "  " +
                       g_strByteSize[m_nDataBitsSel] + "  " + g_strParity[m_nParitySel] + "  " +
                       g_strStopBits[m_nStopBitsSel];
    g_statusBar.SetText(kLinePane, text);
}

void CTerminalDlg::OnSelChangeBaud() {
    int i = m_comboBaud.GetCurSel();
    g_comPort.m_dwBaudRate = TableValue(g_strBaudRate[i]);
    if (g_comPort.ApplySettings(CComPort::kFlagBaudRate)) {
        m_nBaudSel = static_cast<std::uint8_t>(i);
    } else {
        MessageBox(std::string("当前串口不支持波特率") + g_strBaudRate[i] + "！");
        m_comboBaud.SetCurSel(m_nBaudSel);
        g_comPort.m_dwBaudRate = TableValue(g_strBaudRate[m_nBaudSel]);
    }
    UpdateLinePane();
}

void CTerminalDlg::OnSelChangeDataBits() {
    int i = m_comboDataBits.GetCurSel();
    g_comPort.m_nByteSize = static_cast<std::uint8_t>(TableValue(g_strByteSize[i]));
    // The hardware pairs 5 data bits with 1.5 stop bits and the others with 2.
    if (g_comPort.m_nByteSize == 5 && g_comPort.m_nStopBits == 2) {
        g_comPort.m_nStopBits = 1;
        m_comboStopBits.SetCurSel(1);
    } else if (g_comPort.m_nByteSize != 5 && g_comPort.m_nStopBits == 1) {
        g_comPort.m_nStopBits = 0;
        m_comboStopBits.SetCurSel(0);
    }
    if (!g_comPort.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits)) {
        MessageBox(g_comPort.GetError());
        m_comboDataBits.SetCurSel(m_nDataBitsSel);
        g_comPort.m_nByteSize = static_cast<std::uint8_t>(TableValue(g_strByteSize[m_nDataBitsSel]));
    }
    m_nDataBitsSel = static_cast<std::uint8_t>(m_comboDataBits.GetCurSel());
    m_nStopBitsSel = static_cast<std::uint8_t>(m_comboStopBits.GetCurSel());
    UpdateLinePane();
}

void CTerminalDlg::OnSelChangeStopBits() {
    int i = m_comboStopBits.GetCurSel();
    g_comPort.m_nStopBits = static_cast<std::uint8_t>(i);
    if (i == 1) {
        m_nDataBitsSel = 0;
        m_comboDataBits.SetCurSel(0);
        g_comPort.m_nByteSize = static_cast<std::uint8_t>(TableValue(g_strByteSize[0]));
    }
    if (!g_comPort.ApplySettings(CComPort::kFlagByteSize | CComPort::kFlagStopBits)) {
        MessageBox(g_comPort.GetError());
        m_comboStopBits.SetCurSel(m_nStopBitsSel);
        g_comPort.m_nStopBits = m_nStopBitsSel;
    }
    m_nStopBitsSel = static_cast<std::uint8_t>(m_comboStopBits.GetCurSel());
    UpdateLinePane();
}

void CTerminalDlg::OnSelChangeParity() {
    g_comPort.m_nParity = static_cast<std::uint8_t>(m_comboParity.GetCurSel());
    if (!g_comPort.ApplySettings(CComPort::kFlagParity)) {
        MessageBox(g_comPort.GetError());
        m_comboParity.SetCurSel(m_nParitySel);
        g_comPort.m_nParity = m_nParitySel;
    }
    m_nParitySel = static_cast<std::uint8_t>(m_comboParity.GetCurSel());
    UpdateLinePane();
}

// The server of a port on another machine refused a setting and kept the
// one it had (the settings thread tells it once nothing more is on its
// way): the lists and the port's fields show that one again, then the box
// says so, as for a setting a local driver refuses.
LResult CTerminalDlg::OnPortSettings(WParam, LParam) {
    if (!g_comPort.TakeSettingsRefusal()) return 0;
    ShowDeviceSettings();
    MessageBox("设置参数失败!");
    return 0;
}

void CTerminalDlg::ShowDeviceSettings() {
    platform::Result<platform::LineSettings> kept = g_comPort.DeviceSettings();
    if (!kept) return;
    const platform::LineSettings& line = kept.value();
    for (int i = 0; i < kBaudRateCount; ++i) {
        if (TableValue(g_strBaudRate[i]) != line.baudRate) continue;
        m_nBaudSel = static_cast<std::uint8_t>(i);
        m_comboBaud.SetCurSel(i);
        g_comPort.m_dwBaudRate = line.baudRate;
    }
    for (int i = 0; i < kByteSizeCount; ++i) {
        if (TableValue(g_strByteSize[i]) != line.dataBits) continue;
        m_nDataBitsSel = static_cast<std::uint8_t>(i);
        m_comboDataBits.SetCurSel(i);
        g_comPort.m_nByteSize = line.dataBits;
    }
    m_nParitySel = static_cast<std::uint8_t>(line.parity);
    m_comboParity.SetCurSel(m_nParitySel);
    g_comPort.m_nParity = m_nParitySel;
    m_nStopBitsSel = static_cast<std::uint8_t>(line.stopBits);
    m_comboStopBits.SetCurSel(m_nStopBitsSel);
    g_comPort.m_nStopBits = m_nStopBitsSel;
    g_comPort.m_nFlowControl = static_cast<std::uint8_t>(line.flow);
    UpdateLinePane();
    if (m_lineChoices.showLines) ShowExtrasPanes();
}

void CTerminalDlg::OnOpenClose() {
    m_editReceive.SetFocus();
    m_awaitedDevice.reset();  // the user's own choice stands
    if (g_comPort.IsOpen() || g_comPort.IsConnecting())
        ClosePort();
    else
        OpenPort();
}

void CTerminalDlg::ShowPortState(bool open, const char* stateText) {
    m_btnOpen.SetWindowText(open ? "关闭串口" : "打开串口");
    g_statusBar.SetText(kPortPane, PortPaneText(g_comPort.m_strPortName, stateText));
    if (auto* icon = dynamic_cast<StaticIcon*>(GetDlgItem(IDC_PORT_STATE)))
        icon->SetIcon(open ? m_hIconOpen : m_hIconClosed);
    if (m_lineChoices.showLines) ShowExtrasPanes();  // the lines of the port now open, or none
}

void CTerminalDlg::OpenPort() {
    ForgetToldLoss();
    m_bReopenConnecting = false;
    if (g_comPort.m_strPortName.empty() && !NameFirstListedPort()) {
        ShowPortState(false, "");
        MessageBox("未发现串口!");
        return;
    }
    const int started = g_comPort.BeginOpen(g_comPort.m_strPortName.c_str());
    if (started == CComPort::kConnecting)
        ShowConnecting();
    else
        ReportOpen(started == CComPort::kOpened);
}

void CTerminalDlg::ReportOpen(bool opened) {
    if (opened) {
        ShowPortState(true, " 已打开");
        NoteOpenedDevice();
    } else {
        ShowPortState(false, " 打开失败");
        MessageBox(g_comPort.GetError());
    }
}

// The button reads as for an open port: pressing it again gives up, as
// closing an open port would.
void CTerminalDlg::ShowConnecting() {
    m_btnOpen.SetWindowText("关闭串口");
    g_statusBar.SetText(kPortPane, PortPaneText(g_comPort.m_strPortName, " 正在连接..."));
    if (auto* icon = dynamic_cast<StaticIcon*>(GetDlgItem(IDC_PORT_STATE)))
        icon->SetIcon(m_hIconClosed);
}

LResult CTerminalDlg::OnPortConnected(WParam, LParam) {
    // A notice of a connect given up since finds nothing to finish.
    const int finished = g_comPort.FinishOpen();
    if (finished < 0) return 0;
    if (std::exchange(m_bReopenConnecting, false))
        ReportReopen(finished == CComPort::kOpened, g_comPort.m_strPortName);
    else
        ReportOpen(finished == CComPort::kOpened);
    return 0;
}

// No port is named yet (none was listed at start-up): the first entry,
// listed since, is taken as if the user had picked it. False when the list
// is still empty.
bool CTerminalDlg::NameFirstListedPort() {
    if (m_comboPort.GetCount() == 0) return false;
    m_comboPort.SetCurSel(0);
    m_nPortSel = 0;
    g_comPort.m_strPortName = SelectedPortName();
    return true;
}

void CTerminalDlg::ClosePort() {
    m_bReopenConnecting = false;
    ShowPortState(false, " 已关闭");
    g_comPort.Close();
}

void CTerminalDlg::OnSelChangePort() {
    ForgetToldLoss();
    m_awaitedDevice.reset();  // the user's own choice stands
    std::string name = SelectedPortName();
    if (g_comPort.IsOpen() || g_comPort.IsConnecting()) {
        m_editReceive.SetFocus();
        if (name != g_comPort.m_strPortName) {
            g_comPort.Close();
            g_comPort.m_strPortName = name;
            OpenPort();
        }
    } else {
        g_comPort.m_strPortName = name;
        g_statusBar.SetText(kPortPane, PortPaneText(name, " 已关闭"));
    }
    m_nPortSel = static_cast<std::uint8_t>(m_comboPort.GetCurSel());
    UpdateLinePane();
}
