// What a 16550-style UART can do, as the system's serial drivers refuse the
// rest (shared by every system's backend).
#include <string>

#include "platform/serial/serial_device.h"

namespace platform {

namespace {

constexpr std::uint32_t kMinRate = 110;
constexpr std::uint32_t kMaxRate = 921600;

Status refuse(const std::string& reason) {
    return Status::failure(kRefused, "line setting refused: " + reason);
}

}  // namespace

Status checkLineSupported(const LineSettings& s) {
    if (s.baudRate < kMinRate || s.baudRate > kMaxRate)
        return refuse("rate " + std::to_string(s.baudRate) + " outside 110..921600");
    if (s.dataBits < 5 || s.dataBits > 8) return refuse(std::to_string(s.dataBits) + " data bits");
    if (static_cast<unsigned>(s.parity) > static_cast<unsigned>(Parity::Space))
        return refuse("unknown parity");
    if (static_cast<unsigned>(s.stopBits) > static_cast<unsigned>(StopBits::Two))
        return refuse("unknown stop bits");
    // A 16550-style UART sends 1.5 stop bits only with 5-bit words (where the
    // "2 stop bits" setting means 1.5), so these two pairs cannot be had.
    if (s.dataBits == 5 && s.stopBits == StopBits::Two)
        return refuse("5 data bits with 2 stop bits");
    if (s.dataBits != 5 && s.stopBits == StopBits::OneAndHalf)
        return refuse(std::to_string(s.dataBits) + " data bits with 1.5 stop bits");
    return {};
}

}  // namespace platform
