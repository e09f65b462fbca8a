/*
 * Turns the remote-port dialog's typed fields into a listed port and back. CheckRemotePortForm
 * validates a form against the other listed ports and builds the canonical URL, or returns the
 * first refusal it meets. FormOfRemotePort goes the other way for editing, and ListingOf keeps
 * only the ports whose URL parses. CRemotePortDlg builds its controls from an in-memory template,
 * exchanges the fields with form_, and on OK runs the check, closing with IDOK only when no
 * refusal comes back and keeping the port in chosen_.
 */
#include "terminal/remote_ports.h"

#include <algorithm>
#include <cctype>

#include "platform/serial/remote_address.h"
#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/message_box.h"

using namespace platform::toolkit;

namespace {

constexpr int IDC_REMOTE_NUMBER = 0x8160;
constexpr int IDC_REMOTE_HOST = 0x8161;
constexpr int IDC_REMOTE_PORT = 0x8162;
constexpr int IDC_REMOTE_PROTOCOL = 0x8163;
constexpr int IDC_REMOTE_NUMBER_LABEL = 0x8164;
constexpr int IDC_REMOTE_HOST_LABEL = 0x8165;
constexpr int IDC_REMOTE_PORT_LABEL = 0x8166;
constexpr int IDC_REMOTE_PROTOCOL_LABEL = 0x8167;

constexpr int kLastComNumber = 128;
// Both tables are indexed by the form's protocol, 0 or 1, so their orders must match.
const char* const kProtocolTexts[] = {"RFC 2217 (串口服务器)", "TCP (仅数据)"};
const char* const kSchemes[] = {"rfc2217://", "tcp://"};

// An all-blank text gives first == last and so an empty string; "  a " gives "a".
std::string Trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Decimal digits only, first..last; 0 otherwise (never a valid value).
int NumberIn(const std::string& text, int first, int last) {
    const std::string digits = Trimmed(text);
    // At most six digits keeps std::stoi within int range, so it cannot throw here; "007" reads as
    // 7, and "1234567" gives 0.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    const int value = std::stoi(digits);
    return value >= first && value <= last ? value : 0;
}

// Hex digits, colons and dots (an IPv4 tail), then perhaps a zone after
// '%': what an IPv6 address is made of. A name with a port typed into it
// ("rack7:80") is not one.
bool LooksLikeIpv6(const std::string& host) {
    // The zone is cut off before the check, so "fe80::1%eth0" is tested as "fe80::1"; a host
    // starting with '%' leaves nothing and fails.
    const std::string address = host.substr(0, host.find('%'));
    return !address.empty() && std::all_of(address.begin(), address.end(), [](unsigned char c) {
        return std::isxdigit(c) || c == ':' || c == '.';
    });
}

ControlTemplate Ctl(ControlKind kind, int id, const char* caption, int x, int y, int cx, int cy,
                    std::uint32_t style) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.caption = caption;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    return c;
}

// Labels before their fields, so that each field's access key reaches it;
// the tab order is the order of the fields.
DialogTemplate RemotePortTemplate(const char* caption) {
    constexpr std::uint32_t kTab = WS_VISIBLE | WS_TABSTOP;
    constexpr std::uint32_t kLabel = WS_VISIBLE | WS_GROUP;
    DialogTemplate t;
    t.caption = caption;
    t.cx = 220;
    t.cy = 92;
    t.style = DS_CAPTION | DS_SYSMENU | DS_VISIBLE;
    auto& c = t.controls;
    c.push_back(Ctl(ControlKind::StaticText, IDC_REMOTE_NUMBER_LABEL, "串口号 COM(&C):", 7, 9, 62, 8, kLabel));
    c.push_back(Ctl(ControlKind::Edit, IDC_REMOTE_NUMBER, "", 72, 7, 36, 12,
                    kTab | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER));
    c.push_back(Ctl(ControlKind::StaticText, IDC_REMOTE_HOST_LABEL, "主机(&H):", 7, 27, 62, 8, kLabel));
    c.push_back(Ctl(ControlKind::Edit, IDC_REMOTE_HOST, "", 72, 25, 140, 12,
                    kTab | WS_BORDER | ES_AUTOHSCROLL));
    c.push_back(Ctl(ControlKind::StaticText, IDC_REMOTE_PORT_LABEL, "端口(&P):", 7, 45, 62, 8, kLabel));
    c.push_back(Ctl(ControlKind::Edit, IDC_REMOTE_PORT, "", 72, 43, 36, 12,
                    kTab | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER));
    c.push_back(Ctl(ControlKind::StaticText, IDC_REMOTE_PROTOCOL_LABEL, "协议(&R):", 116, 45, 34, 8, kLabel));
    c.push_back(Ctl(ControlKind::DropDownList, IDC_REMOTE_PROTOCOL, "", 150, 43, 62, 60, kTab));
    c.push_back(Ctl(ControlKind::PushButton, IDOK, "确定", 106, 70, 50, 14, kTab | BS_DEFPUSHBUTTON));
    c.push_back(Ctl(ControlKind::PushButton, IDCANCEL, "取消", 162, 70, 50, 14, kTab));
    return t;
}

}  // namespace

RemotePortChoice CheckRemotePortForm(const RemotePortForm& form,
                                     const std::vector<RemotePortSetting>& others) {
    RemotePortChoice choice;
    // The checks run in a fixed order, and only the first failing one is reported: number, then a
    // duplicate number, then host, then port, then the address.
    const int number = NumberIn(form.number, 1, kLastComNumber);
    if (number == 0) {
        choice.refusal = "串口号应为 1~128!";
        return choice;
    }
    if (std::any_of(others.begin(), others.end(),
                    [number](const RemotePortSetting& p) { return p.number == number; })) {
        choice.refusal = "远程串口中已有 COM" + std::to_string(number) + "!";
        return choice;
    }
    std::string host = Trimmed(form.host);
    if (host.empty()) {
        choice.refusal = "请输入远程主机的名称或地址!";
        return choice;
    }
    const int port = NumberIn(form.port, 1, 65535);
    if (port == 0) {
        choice.refusal = "端口应为 1~65535!";
        return choice;
    }
    // A bracketed host is unwrapped so that "[::1]" and "::1" take the same path below.
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.find(':') != std::string::npos) {
        if (!LooksLikeIpv6(host)) {
            choice.refusal = "主机名称或地址无效!";
            return choice;
        }
        host = "[" + host + "]";
    }
    // Any protocol value other than 1 becomes 0, which keeps the index inside kSchemes.
    const int protocol = form.protocol == 1 ? 1 : 0;
    platform::Result<platform::RemoteAddress> address = platform::parseRemoteAddress(
        kSchemes[protocol] + host + ":" + std::to_string(port));
    if (!address) {
        choice.refusal = "主机名称或地址无效!";
        return choice;
    }
    // The stored URL is rebuilt from the parsed address, not kept as typed.
    choice.port = {number, platform::remoteUrl(address.value())};
    return choice;
}

RemotePortForm FormOfRemotePort(const RemotePortSetting& port) {
    RemotePortForm form;
    form.number = std::to_string(port.number);
    platform::Result<platform::RemoteAddress> address = platform::parseRemoteAddress(port.url);
    // A URL that does not parse still yields the number, with host and port empty and protocol 0.
    if (!address) return form;
    form.host = address.value().host;
    form.port = std::to_string(address.value().port);
    // Every protocol other than RawTcp shows as 0.
    form.protocol = address.value().protocol == platform::RemoteAddress::Protocol::RawTcp ? 1 : 0;
    return form;
}

std::vector<platform::ListedRemotePort> ListingOf(const std::vector<RemotePortSetting>& ports) {
    std::vector<platform::ListedRemotePort> listing;
    for (const RemotePortSetting& port : ports)
        if (platform::parseRemoteAddress(port.url)) listing.push_back({port.number, port.url});
    return listing;
}

CRemotePortDlg::CRemotePortDlg(const char* caption, RemotePortForm form,
                               std::vector<RemotePortSetting> others, Window* parent)
    : Dialog(RemotePortTemplate(caption), parent), form_(std::move(form)), others_(std::move(others)) {}

bool CRemotePortDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The combo box is filled here, while DoDataExchange only reads its selection when saving.
    for (const char* text : kProtocolTexts) protocol_.AddString(text);
    protocol_.SetCurSel(form_.protocol == 1 ? 1 : 0);
    return true;
}

void CRemotePortDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_REMOTE_PROTOCOL, protocol_);
    DDX_Text(dx, IDC_REMOTE_NUMBER, form_.number);
    DDX_Text(dx, IDC_REMOTE_HOST, form_.host);
    DDX_Text(dx, IDC_REMOTE_PORT, form_.port);
    // The selection is read only when saving; when loading, OnInitDialog sets it from form_.
    if (dx.m_bSaveAndValidate) form_.protocol = protocol_.GetCurSel() == 1 ? 1 : 0;
}

void CRemotePortDlg::OnOK() {
    // A failed exchange leaves the dialog open without a box from here.
    if (!UpdateData(true)) return;
    // others_ excludes the port being edited, so keeping its own number is not a duplicate.
    RemotePortChoice choice = CheckRemotePortForm(form_, others_);
    if (!choice.refusal.empty()) {
        MessageBox(this, choice.refusal, std::string(), MB_OK | MB_ICONWARNING);
        return;
    }
    // chosen_ is set only here, so Chosen returns a default setting until the dialog ends with
    // IDOK.
    chosen_ = std::move(choice.port);
    EndDialog(IDOK);
}
