// Reopen on return: a port closed because its device was pulled is opened
// again, with the settings it had, when the same device comes back.
//
// The device is recorded when the port opens (by the time it is lost, the
// map no longer lists it). Its loss is told as always, with the box; the
// awaiting starts there and ends at the reopen, or when the user picks or
// opens a port (the user's choice then stands) or turns the choice off. Each
// arrival looks for it. A reopen that fails says so in the message pane,
// not in a box (nobody asked for it just now), and waits for the next
// arrival.
#include "platform/toolkit/messages.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/line_extras.h"
#include "terminal/terminal_dlg.h"

bool IsSameDevice(const platform::PortEntry& lost, const platform::PortEntry& now) {
    if (lost.name != now.name) return false;
    const platform::UsbIdentity& a = lost.usb;
    if (!a.serialNumber.empty() || !a.busPort.empty())
        return a.serialNumber == now.usb.serialNumber && a.busPort == now.usb.busPort;
    return now.usb.serialNumber.empty() && now.usb.busPort.empty() &&
           lost.devicePath == now.devicePath;
}

void CTerminalDlg::NoteOpenedDevice() {
    m_openedDevice.reset();
    for (platform::PortEntry& entry : platform::DeviceMap().scan())
        if (entry.name == g_comPort.m_strPortName) m_openedDevice = std::move(entry);
}

void CTerminalDlg::AwaitLostDevice() {
    if (m_lineChoices.reopenOnReturn && m_openedDevice) m_awaitedDevice = m_openedDevice;
}

void CTerminalDlg::ReopenReturnedDevice() {
    if (!m_awaitedDevice || g_comPort.IsOpen() || g_comPort.IsConnecting()) return;
    const platform::PortEntry awaited = *m_awaitedDevice;
    bool back = false;
    for (const platform::PortEntry& entry : platform::DeviceMap().scan())
        back = back || IsSameDevice(awaited, entry);
    const int index = m_comboPort.FindStringExact(-1, awaited.name);
    if (!back || index == platform::toolkit::CB_ERR) return;
    m_comboPort.SetCurSel(index);
    m_nPortSel = static_cast<std::uint8_t>(index);
    g_comPort.m_strPortName = awaited.name;
    const int started = g_comPort.BeginOpen(awaited.name.c_str());
    if (started == CComPort::kConnecting) {
        m_bReopenConnecting = true;
        ShowConnecting();
        return;
    }
    ReportReopen(started == CComPort::kOpened, awaited.name);
}

void CTerminalDlg::ReportReopen(bool opened, const std::string& name) {
    if (opened) {
        m_awaitedDevice.reset();
        ShowPortState(true, " 已打开");
        NoteOpenedDevice();
        g_statusBar.SetText(kMessagePane, "设备已返回, 串口已重新打开:" + name);
    } else {
        ShowPortState(false, " 打开失败");
        g_statusBar.SetText(kMessagePane, "设备已返回, 重新打开失败:" + g_comPort.GetError());
    }
}
