#include "platform/serial/remote_address.h"

#include <algorithm>
#include <charconv>

#include "platform/serial/serial_device.h"

namespace platform {

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";

// Only text is lowered, and only ASCII A-Z, so the prefixes must be written in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

Status bad(std::string_view url, const std::string& why) {
    return Status::failure(kNoSuchPort, "remote port " + std::string(url) + ": " + why);
}

// Letters, digits, '-', '.', '_' for names and IPv4; IPv6 goes in brackets.
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
}

// Takes every host character (isHostChar already admits all letters), plus ':' and '%', a zone
// index such as "fe80::1%eth0".
bool isIpv6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
           c == ':' || c == '.' || c == '%' || isHostChar(c);
}

}  // namespace

bool namesRemotePort(std::string_view path) {
    return startsWithNoCase(path, kRfc2217Scheme) || startsWithNoCase(path, kTcpScheme);
}

Result<RemoteAddress> parseRemoteAddress(std::string_view url) {
    RemoteAddress address;
    std::string_view rest;
    if (startsWithNoCase(url, kRfc2217Scheme)) {
        rest = url.substr(kRfc2217Scheme.size());
    } else if (startsWithNoCase(url, kTcpScheme)) {
        address.protocol = RemoteAddress::Protocol::RawTcp;
        rest = url.substr(kTcpScheme.size());
    } else {
        return bad(url, "not rfc2217:// or tcp://");
    }
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return bad(url, "no ']' after the IPv6 address");
        // Example: "[::1]:2001" gives host "::1" and leaves ":2001".
        host = rest.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isIpv6Char))
            return bad(url, "not an IPv6 address in brackets");
        rest = rest.substr(close + 1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon == std::string_view::npos ? rest.size() : colon);
        if (host.empty()) return bad(url, "no host");
        if (!std::all_of(host.begin(), host.end(), isHostChar))
            return bad(url, "the host holds characters no host name has");
        rest = rest.substr(host.size());
    }
    // "host" and "host:" both fail here, as does anything after a bracket other than ':', e.g.
    // "[::1]/x".
    if (rest.empty() || rest.front() != ':' || rest.size() == 1) return bad(url, "no port");
    const std::string_view digits = rest.substr(1);
    // The digits-only check rejects signs, spaces and trailing text such as "2001/x" before
    // from_chars runs.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return bad(url, "the port is not a number");
    unsigned long port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars reports values too large for unsigned long. "0" and "70000" both fail with "port
    // ... out of 1..65535".
    if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
        return bad(url, "port " + std::string(digits) + " out of 1..65535");
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

std::string remoteUrl(const RemoteAddress& address) {
    // Any colon in the host is taken as IPv6 and gets brackets.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    std::string url = address.protocol == RemoteAddress::Protocol::Rfc2217 ? "rfc2217://" : "tcp://";
    url += ipv6 ? "[" + address.host + "]" : address.host;
    url += ":" + std::to_string(address.port);
    return url;
}

}  // namespace platform
