// The window's list of ports on other machines (remote_ports.h): its menu
// entries, the dialog's outcome, and the list given to the device map and
// kept in the extras file at once (a list typed in by hand is worth more
// than the other extras, which wait for the window's close).
#include <algorithm>

#include "platform/toolkit/message_box.h"
#include "terminal/hot_plug.h"
#include "terminal/remote_ports.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

MenuEntry RemoteEntry(int id, std::string text, bool enabled, std::string tip = {}) {
    MenuEntry e;
    e.id = id;
    e.text = std::move(text);
    e.enabled = enabled;
    e.tip = std::move(tip);
    return e;
}

// The lowest number nothing lists yet, for a new entry; empty when every
// number is taken.
std::string FreeNumber(const std::vector<platform::PortEntry>& present,
                       const std::vector<RemotePortSetting>& listed) {
    for (int number = 1; number <= 128; ++number) {
        const bool used =
            std::any_of(present.begin(), present.end(),
                        [number](const platform::PortEntry& p) { return p.number == number; }) ||
            std::any_of(listed.begin(), listed.end(),
                        [number](const RemotePortSetting& p) { return p.number == number; });
        if (!used) return std::to_string(number);
    }
    return {};
}

}  // namespace

void CTerminalDlg::InitRemotePorts() {
    m_remotePorts = ReadExtrasFile(kExtrasFileName).remotePorts;
    platform::SetListedRemotePorts(ListingOf(m_remotePorts));
}

// The entry of the list that the port list has chosen, if it is one.
const RemotePortSetting* CTerminalDlg::ChosenRemotePort() const {
    const std::optional<int> number = platform::parseComName(SelectedPortName());
    if (!number) return nullptr;
    auto found = std::find_if(m_remotePorts.begin(), m_remotePorts.end(),
                              [&](const RemotePortSetting& p) { return p.number == *number; });
    return found != m_remotePorts.end() ? &*found : nullptr;
}

std::vector<MenuEntry> CTerminalDlg::RemotePortMenu() const {
    std::vector<MenuEntry> menu;
    menu.push_back(RemoteEntry(ID_REMOTE_ADD, "添加远程串口(&A)...", true));
    const RemotePortSetting* chosen = ChosenRemotePort();
    const std::string name = chosen ? " COM" + std::to_string(chosen->number) : std::string();
    const std::string refusal = chosen ? "" : "所选串口不是在此添加的远程串口";
    menu.push_back(RemoteEntry(ID_REMOTE_EDIT, "编辑远程串口" + name + "(&E)...", chosen != nullptr, refusal));
    menu.push_back(RemoteEntry(ID_REMOTE_REMOVE, "删除远程串口" + name + "(&X)", chosen != nullptr, refusal));
    return menu;
}

void CTerminalDlg::OnRemotePortCommand(int id) {
    if (id == ID_REMOTE_ADD) return AddRemotePort();
    // Copied: the list changes under the dialog's outcome.
    const RemotePortSetting* chosen = ChosenRemotePort();
    if (chosen == nullptr) return;
    const RemotePortSetting port = *chosen;
    if (id == ID_REMOTE_EDIT) EditRemotePort(port);
    if (id == ID_REMOTE_REMOVE) RemoveRemotePort(port);
}

void CTerminalDlg::AddRemotePort() {
    RemotePortForm form;
    form.number = FreeNumber(platform::DeviceMap().scan(), m_remotePorts);
    CRemotePortDlg dialog("添加远程串口", form, m_remotePorts, this);
    if (dialog.DoModal() != IDOK) return;
    m_remotePorts.push_back(dialog.Chosen());
    ApplyRemotePorts();
}

void CTerminalDlg::EditRemotePort(const RemotePortSetting& port) {
    std::vector<RemotePortSetting> others;
    for (const RemotePortSetting& p : m_remotePorts)
        if (p.number != port.number) others.push_back(p);
    CRemotePortDlg dialog("编辑远程串口", FormOfRemotePort(port), others, this);
    if (dialog.DoModal() != IDOK) return;
    others.push_back(dialog.Chosen());
    m_remotePorts = std::move(others);
    ApplyRemotePorts();
}

void CTerminalDlg::RemoveRemotePort(const RemotePortSetting& port) {
    const std::string text = "删除远程串口 COM" + std::to_string(port.number) + " (" + port.url + ")?";
    if (MessageBox(this, text, std::string(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    std::erase_if(m_remotePorts, [&](const RemotePortSetting& p) { return p.number == port.number; });
    ApplyRemotePorts();
}

// The device map takes the new list at once; the port list follows it as
// after ports that came and went (the port in use removed is lost as a
// pulled adapter is).
void CTerminalDlg::ApplyRemotePorts() {
    std::sort(m_remotePorts.begin(), m_remotePorts.end(),
              [](const RemotePortSetting& a, const RemotePortSetting& b) { return a.number < b.number; });
    platform::SetListedRemotePorts(ListingOf(m_remotePorts));
    SaveSendExtras();
    PostDeviceNotice(GetSafeHwnd(), platform::DeviceChange::Removal);
    PostDeviceNotice(GetSafeHwnd(), platform::DeviceChange::Arrival);
}
