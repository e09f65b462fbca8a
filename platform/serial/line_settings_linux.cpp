// Line setting <-> termios c_cflag bits. Pure functions: pseudo-terminals
// force CS8 and clear PARENB whatever is asked, so the mapping can only be
// checked by table, not through a device.
#include <termios.h>

#include <string>

#include "platform/serial/serial_device.h"

namespace platform {
namespace {

// Every c_cflag bit that a line setting decides (the rate aside).
constexpr std::uint32_t kWordFormatBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

Status refuse(const std::string& reason) {
    return Status::failure(kRefused, "line setting refused: " + reason);
}

// Values outside 5..7 fall through to CS8; mapLineSettings reaches this only after
// checkLineSupported has limited dataBits to 5..8.
std::uint32_t wordSizeBits(std::uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// Mark and space are "sticky" parity (CMSPAR): the parity bit is always 1
// with PARODD and always 0 without it.
std::uint32_t parityBits(Parity parity) {
    // Parity::None, and any value past the named ones, gives 0, so PARENB stays clear.
    switch (parity) {
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
        case Parity::None:
            break;
    }
    return 0;
}

}  // namespace

// Example: 7 data bits, even parity and two stop bits give CS7 | PARENB | CSTOPB. OneAndHalf also
// sets CSTOPB, which a 5-bit word reads as 1.5.
std::uint32_t wordFormatFlags(const LineSettings& settings) {
    std::uint32_t flags = wordSizeBits(settings.dataBits) | parityBits(settings.parity);
    if (settings.stopBits != StopBits::One) flags |= CSTOPB;
    return flags;
}

// The second value is kWordFormatBits, the mask of c_cflag bits these flags replace, so the caller
// keeps every other c_cflag bit.
Result<ControlFlags> mapLineSettings(const LineSettings& settings) {
    if (Status supported = checkLineSupported(settings); !supported) return supported;
    return ControlFlags{wordFormatFlags(settings), kWordFormatBits};
}

// The masks always name every flow bit, so choosing a mode also clears the others'. XonXoff sets
// IXON and IXOFF but leaves IXANY cleared.
FlowFlags flowFlags(FlowControl flow) {
    FlowFlags f;
    f.controlMask = CRTSCTS;
    f.inputMask = IXON | IXOFF | IXANY;
    if (flow == FlowControl::RtsCts) f.controlSet = CRTSCTS;
    if (flow == FlowControl::XonXoff) f.inputSet = IXON | IXOFF;
    return f;
}

// CRTSCTS wins when both kinds are set; XON/XOFF needs both IXON and IXOFF, and either one alone
// reads as None.
FlowControl flowFromFlags(std::uint32_t controlFlags, std::uint32_t inputFlags) {
    if (controlFlags & CRTSCTS) return FlowControl::RtsCts;
    if ((inputFlags & (IXON | IXOFF)) == (IXON | IXOFF)) return FlowControl::XonXoff;
    return FlowControl::None;
}

namespace {

// Works in 64 bits so difference * 100 cannot overflow. Example: asked 9600 and kept 9700 give 100
// * 100 = 10000, which passes only if 9600 * kRateTolerancePercent reaches 10000, that is a
// tolerance of at least 2.
bool rateWithinTolerance(std::uint32_t asked, std::uint32_t kept) {
    const std::uint64_t difference = asked > kept ? asked - kept : kept - asked;
    return difference * 100 <= std::uint64_t{asked} * kRateTolerancePercent;
}

// The parity bits that mean something: PARODD and CMSPAR only with PARENB.
std::uint32_t effectiveParity(std::uint32_t controlFlags) {
    // Without PARENB, differences in PARODD or CMSPAR mean nothing and are not counted.
    return (controlFlags & PARENB) ? controlFlags & (PARENB | PARODD | CMSPAR) : 0u;
}

}  // namespace

// On pseudo-terminals data bits and parity are not compared, as the pty overrides them; stop bits
// and rate are always compared. Every difference goes into one refusal, e.g. "the driver did not
// keep stop bits, rate 9600 became 9700".
Status compareKeptLine(const KeptLine& given, const KeptLine& kept, bool pseudoTerminal) {
    std::string differences;
    auto note = [&](const std::string& field) {
        // Puts a separator only between entries, never before the first.
        differences += differences.empty() ? "" : ", ";
        differences += field;
    };
    if (!pseudoTerminal && (given.controlFlags & CSIZE) != (kept.controlFlags & CSIZE))
        note("data bits");
    if ((given.controlFlags & CSTOPB) != (kept.controlFlags & CSTOPB)) note("stop bits");
    if (!pseudoTerminal &&
        effectiveParity(given.controlFlags) != effectiveParity(kept.controlFlags))
        note("parity");
    if (!rateWithinTolerance(given.rate, kept.rate))
        note("rate " + std::to_string(given.rate) + " became " + std::to_string(kept.rate));
    if (differences.empty()) return {};
    return refuse("the driver did not keep " + differences);
}

// The reverse of wordFormatFlags. When CSTOPB or PARENB is clear, stopBits or parity keeps the
// value of a fresh LineSettings.
LineSettings lineSettingsFromFlags(std::uint32_t controlFlags, std::uint32_t baudRate) {
    LineSettings s;
    s.baudRate = baudRate;
    switch (controlFlags & CSIZE) {
        case CS5:
            s.dataBits = 5;
            break;
        case CS6:
            s.dataBits = 6;
            break;
        case CS7:
            s.dataBits = 7;
            break;
        default:
            s.dataBits = 8;
            break;
    }
    // CS5 | CSTOPB reads back as OneAndHalf, matching checkLineSupported, which refuses 5 bits
    // with Two.
    if (controlFlags & CSTOPB) s.stopBits = s.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
    if (controlFlags & PARENB) {
        const bool odd = (controlFlags & PARODD) != 0;
        // CMSPAR with PARODD is Mark and CMSPAR alone is Space, the reverse of parityBits.
        if (controlFlags & CMSPAR)
            s.parity = odd ? Parity::Mark : Parity::Space;
        else
            s.parity = odd ? Parity::Odd : Parity::Even;
    }
    return s;
}

}  // namespace platform
