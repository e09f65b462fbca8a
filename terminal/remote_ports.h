// Ports on other machines that the user lists in the window.
//
// The port group's menu (line_extras.cpp) adds one, and edits or removes
// the one chosen in the port list, through a small dialog that asks for
// the COM number, the host, the TCP port and the protocol (RFC 2217, or
// bytes only over TCP). The list lives in the extras file's [RemotePorts]
// section, so that it works wherever the extras file does, and is given
// to the device map (SetListedRemotePorts) at start-up, before the first
// scan, and after each change; the port list then hears of the change as
// of ports that came and went. A port bound by hand under the same number
// wins over the list's (device_map.h). Window thread.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/device_map.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/dialog.h"
#include "settings/extras_file.h"

inline constexpr int ID_REMOTE_ADD = 0x8260;
inline constexpr int ID_REMOTE_EDIT = 0x8261;
inline constexpr int ID_REMOTE_REMOVE = 0x8262;

// The dialog's fields as typed (code page 936); protocol 0 RFC 2217, 1 TCP.
struct RemotePortForm {
    std::string number;
    std::string host;
    std::string port;
    int protocol = 0;
    bool operator==(const RemotePortForm&) const = default;
};

// The port a form names, its URL canonical; or, when the form names none,
// the refusal the dialog shows (refusal not empty). `others` are the listed
// ports besides the one being edited: their numbers are taken. An IPv6
// address may be typed with or without its brackets. Pure.
struct RemotePortChoice {
    RemotePortSetting port;
    std::string refusal;
};
RemotePortChoice CheckRemotePortForm(const RemotePortForm& form,
                                     const std::vector<RemotePortSetting>& others);
// The form that shows a listed port (for editing). Pure.
RemotePortForm FormOfRemotePort(const RemotePortSetting& port);
// The listed ports the device map takes: those whose URL names a port. Pure.
std::vector<platform::ListedRemotePort> ListingOf(const std::vector<RemotePortSetting>& ports);

class CRemotePortDlg : public platform::toolkit::Dialog {
public:
    CRemotePortDlg(const char* caption, RemotePortForm form,
                   std::vector<RemotePortSetting> others, platform::toolkit::Window* parent);
    // The port chosen, once DoModal has given IDOK.
    const RemotePortSetting& Chosen() const { return chosen_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::toolkit::DataExchange& dx) override;
    // Refuses a form that names no port with a box, and stays open.
    void OnOK() override;

private:
    RemotePortForm form_;
    std::vector<RemotePortSetting> others_;
    RemotePortSetting chosen_;
    platform::toolkit::ComboBox protocol_;
};
