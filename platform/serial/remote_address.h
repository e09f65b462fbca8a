// Where a remote serial port is: "rfc2217://HOST:PORT" (a Telnet server
// with Com Port Control, such as ser2net) or "tcp://HOST:PORT" (bytes
// only). HOST is a name, an IPv4 address or an IPv6 address in brackets
// ("rfc2217://[::1]:2001"); PORT is 1..65535. The scheme is read in any
// case; nothing may follow the port (no path, user or query).
//
// A device path that reads as such an address opens a remote port instead
// of a device node (SerialDevice::open). Pure, any system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

struct RemoteAddress {
    enum class Protocol : std::uint8_t { Rfc2217, RawTcp };
    Protocol protocol = Protocol::Rfc2217;
    std::string host;  // without brackets
    std::uint16_t port = 0;
    friend bool operator==(const RemoteAddress&, const RemoteAddress&) = default;
};

// True when path starts with one of the two schemes: it is meant as a
// remote port, well formed or not.
bool namesRemotePort(std::string_view path);

// The address, or kNoSuchPort with the reason ("no port", "port 70000 out
// of 1..65535", ...).
Result<RemoteAddress> parseRemoteAddress(std::string_view url);

// The URL of an address, brackets around an IPv6 host.
std::string remoteUrl(const RemoteAddress& address);

}  // namespace platform
