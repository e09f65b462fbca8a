// Ports that come and go: the device notices, the port list following them,
// the loss of the port in use, and the port list's tooltips.
//
// Each notice rescans the ports present into m_newPortBits and compares the
// rescan with m_portBits, the ports listed, word by word and so in
// ascending port number. An event takes into m_portBits only the ports it
// handled: a removal clears the ports gone, an arrival adds the ports new.
// Taking the whole rescan would let a removal swallow a port that came in
// the same moment (an adapter swapped for another), which would then never
// be listed.
//
// The loss of the port in use is told in a message box. The box lets the
// window go on handling messages, device notices among them, so it comes
// last, once the list, the panes and m_portBits are complete: a notice
// handled while it is up starts from a settled state and never handles the
// same port twice. One box tells the loss, however many ports went.
//
// A device that hangs up under the open port (an adapter pulled, or one
// that drops and comes back so fast that the rescan sees no change) is the
// loss of the port in use too: the port's watcher posts WM_PORT_GONE.
#include "terminal/hot_plug.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/message_box.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

std::string PortName(int word, int bit) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", 32 * word + bit + 1);
    return name;
}

// Calls visit with the name of every port of bits, in ascending number.
template <class Visit>
void ForEachPort(const std::uint32_t (&bits)[4], Visit&& visit) {
    for (int word = 0; word < 4; ++word) {
        if (bits[word] == 0) continue;
        for (int bit = 0; bit < 32; ++bit)
            if (bits[word] & (1u << bit)) visit(PortName(word, bit));
    }
}

}  // namespace

void PostDeviceNotice(const WindowHandle& window, platform::DeviceChange change) {
    // Posted, not copied: the header must outlive the message.
    static const DevBroadcastHdr kPortHeader{sizeof(DevBroadcastHdr), DBT_DEVTYP_PORT, 0};
    const unsigned event =
        change == platform::DeviceChange::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    window.PostMessage(WM_DEVICECHANGE, event, reinterpret_cast<LParam>(&kPortHeader));
}

CDeviceNotices::CDeviceNotices(WindowHandle window)
    : m_watcher(platform::DeviceMap(),
                [window](platform::DeviceChange change) { PostDeviceNotice(window, change); }) {}

std::string PortTipText(const platform::PortEntry& port) {
    // Paths and the device's strings are the system's UTF-8.
    std::string text = platform::utf8ToCp936(port.devicePath);
    auto addLine = [&text](const char* label, const std::string& value) {
        if (!value.empty()) text += std::string("\n") + label + platform::utf8ToCp936(value);
    };
    addLine("厂商: ", port.usb.manufacturer);
    addLine("产品: ", port.usb.product);
    addLine("序列号: ", port.usb.serialNumber);
    addLine("USB 端口: ", port.usb.busPort);
    return text;
}

LResult CTerminalDlg::OnDeviceChange(unsigned event, std::uintptr_t data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return 0;
    const auto* header = reinterpret_cast<const DevBroadcastHdr*>(data);
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_PORT) return 0;
    g_comPort.DiscoverPorts(m_newPortBits);
    if (event == DBT_DEVICEARRIVAL)
        ListArrivedPorts();
    else
        UnlistRemovedPorts(false);
    return 0;
}

LResult CTerminalDlg::OnPortGone(WParam, LParam) {
    // A notice of a session already closed (or closed and opened again on
    // a live device) finds nothing gone.
    if (!g_comPort.DeviceGone()) return 0;
    g_comPort.DiscoverPorts(m_newPortBits);
    UnlistRemovedPorts(true);
    return 0;
}

void CTerminalDlg::ListArrivedPorts() {
    std::uint32_t arrived[4];
    for (int word = 0; word < 4; ++word) {
        arrived[word] = m_newPortBits[word] & ~m_portBits[word];
        m_portBits[word] |= arrived[word];
    }
    std::string names;
    ForEachPort(arrived, [&](const std::string& name) {
        if (m_comboPort.FindStringExact(-1, name) != CB_ERR) return;
        m_comboPort.AddString(name);  // at the end: the list is not sorted
        m_nPortCount = static_cast<std::uint8_t>(m_comboPort.GetCount());
        names += name + " ";
        g_statusBar.SetText(kMessagePane, "发现新串口:" + names);
    });
    UpdatePortTips();
    ReopenReturnedDevice();
}

void CTerminalDlg::UnlistRemovedPorts(bool portInUseHungUp) {
    std::uint32_t gone[4];
    for (int word = 0; word < 4; ++word) {
        gone[word] = m_portBits[word] & ~m_newPortBits[word];
        m_portBits[word] &= ~gone[word];
    }
    bool lostPortInUse = false;
    std::string names;
    ForEachPort(gone, [&](const std::string& name) {
        if (name == g_comPort.m_strPortName && !LossAlreadyTold(name)) {
            LosePortInUse();
            lostPortInUse = true;
        }
        if (name == m_strLostPort) m_strLostPort.clear();
        names += name + " ";
        g_statusBar.SetText(kMessagePane, "串口被卸载:" + names);
        const int index = m_comboPort.FindStringExact(-1, name);
        if (index != CB_ERR) m_comboPort.DeleteString(index);
        m_nPortCount = static_cast<std::uint8_t>(m_comboPort.GetCount());
    });
    if (portInUseHungUp && !lostPortInUse && g_comPort.IsOpen()) {
        // Still listed (its removal, if it comes, is seen later): remember
        // that its loss has been told, so that removal does not tell it again.
        m_strLostPort = g_comPort.m_strPortName;
        LosePortInUse();
        lostPortInUse = true;
    }
    UpdatePortTips();
    if (lostPortInUse) MessageBox("当前串口已被卸载！");
}

// The port in use is gone: the list moves to its first entry, whose name
// becomes the port's; the port is shown closed and closed. It is not
// reopened under the new name: the user opens it (or, where the user chose
// so, the same device's return reopens it: reopen.cpp).
void CTerminalDlg::LosePortInUse() {
    AwaitLostDevice();
    m_comboPort.SetCurSel(0);
    g_comPort.m_strPortName = SelectedPortName();
    ShowPortState(false, " 已关闭");
    g_comPort.Close();
}

// A hang-up told the loss of this port while it stayed listed, and the
// user has neither picked a port nor opened one since (either forgets the
// loss, ForgetToldLoss): the removal that follows is the same loss, and
// gets no second box. A port picked again is in use again, and its removal
// is a loss of its own.
bool CTerminalDlg::LossAlreadyTold(const std::string& name) const {
    return !m_strLostPort.empty() && name == m_strLostPort;
}

void CTerminalDlg::ForgetToldLoss() { m_strLostPort.clear(); }

void CTerminalDlg::UpdatePortTips() {
    const std::vector<platform::PortEntry> ports = platform::DeviceMap().scan();
    for (int index = 0; index < m_comboPort.GetCount(); ++index) {
        const std::string name = m_comboPort.GetLBText(index);
        auto port = std::find_if(ports.begin(), ports.end(),
                                 [&name](const platform::PortEntry& p) { return p.name == name; });
        m_comboPort.SetItemTip(index, port != ports.end() ? PortTipText(*port) : std::string());
    }
}
