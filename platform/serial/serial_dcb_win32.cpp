#include "platform/serial/serial_dcb_win32.h"

#include <mutex>
#include <string>

#include "platform/serial/driver_stand_in.h"

namespace platform {

namespace serial_dcb {
namespace {

bool rateWithinTolerance(std::uint32_t asked, std::uint32_t kept) {
    // The absolute difference, in 64 bits so that times 100 cannot overflow: asked 115200, kept
    // 115384 gives 18400 <= 345600 and passes; kept 120000 gives 480000 and fails.
    const std::uint64_t difference = asked > kept ? asked - kept : kept - asked;
    return difference * 100 <= std::uint64_t{asked} * kRateTolerancePercent;
}

// Never destroyed, like everything a device may reach while the port
// object, a global, closes at exit.
struct StandInSlot {
    std::mutex lock;
    DriverStandIn standIn;
};

StandInSlot& standInSlot() {
    static StandInSlot* slot = new StandInSlot;
    return *slot;
}

}  // namespace

DCB withLine(const DCB& current, const LineSettings& settings) {
    DCB dcb = current;
    // SetCommState expects DCBlength to be the structure's size.
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.dataBits;
    // The Parity and StopBits values equal the DCB codes, so they are cast directly.
    dcb.Parity = static_cast<BYTE>(settings.parity);
    dcb.StopBits = static_cast<BYTE>(settings.stopBits);
    dcb.fParity = settings.parity != Parity::None;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = settings.flow == FlowControl::RtsCts;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = settings.flow == FlowControl::XonXoff;
    dcb.fInX = settings.flow == FlowControl::XonXoff;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // Under RtsCts the driver drives RTS; otherwise only a driver-driven RTS mode is turned into
    // plain raised, and an RTS left on or off stays so.
    if (settings.flow == FlowControl::RtsCts) {
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE) {
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    }
    // DTR handshake is flow control the setting never asks for, so DTR is raised instead.
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (settings.flow == FlowControl::XonXoff) {
        // DC1 and DC3, the XON and XOFF bytes.
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        // The driver's usual marks: XOFF when the 4096-byte input queue is
        // three quarters full, XON again below a quarter.
        dcb.XoffLim = 1024;
        dcb.XonLim = 1024;
    }
    return dcb;
}

// Starts from LineSettings' defaults, so flow stays None when fOutX and fInX are not both on.
LineSettings lineOf(const DCB& dcb) {
    LineSettings s;
    s.baudRate = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    // Codes outside the enums' range read as no parity and one stop bit instead of being cast.
    s.parity = dcb.Parity <= SPACEPARITY ? static_cast<Parity>(dcb.Parity) : Parity::None;
    s.stopBits = dcb.StopBits <= TWOSTOPBITS ? static_cast<StopBits>(dcb.StopBits) : StopBits::One;
    // The CTS side tells RTS/CTS: drivers report RTS's own mode variously
    // (Wine's reads back as enabled).
    if (dcb.fOutxCtsFlow)
        s.flow = FlowControl::RtsCts;
    else if (dcb.fOutX && dcb.fInX)
        s.flow = FlowControl::XonXoff;
    return s;
}

Status compareKept(const LineSettings& given, const DCB& kept) {
    std::string differences;
    // Names are joined with ", ", giving for instance "data bits, rate 921600 became 460800".
    auto note = [&](const std::string& field) {
        differences += differences.empty() ? "" : ", ";
        differences += field;
    };
    const LineSettings now = lineOf(kept);
    if (now.dataBits != given.dataBits) note("data bits");
    if (now.stopBits != given.stopBits) note("stop bits");
    if (now.parity != given.parity) note("parity");
    if (now.flow != given.flow) note("flow control");
    // Only the rate has a tolerance; the other fields must match exactly.
    if (!rateWithinTolerance(given.baudRate, now.baudRate))
        note("rate " + std::to_string(given.baudRate) + " became " + std::to_string(now.baudRate));
    if (differences.empty()) return {};
    return Status::failure(kRefused, "line setting refused: the driver did not keep " + differences);
}

Status applyStandIn(HANDLE port, const DCB& accepted) {
    DriverStandIn standIn;
    {
        StandInSlot& slot = standInSlot();
        std::scoped_lock guard(slot.lock);
        standIn = slot.standIn;
    }
    if (!standIn) return {};
    DCB rewritten = withLine(accepted, standIn(lineOf(accepted)));
    if (!::SetCommState(port, &rewritten)) return win32::failure("driver stand-in");
    return {};
}

}  // namespace serial_dcb

void installDriverStandIn(DriverStandIn standIn) {
    serial_dcb::StandInSlot& slot = serial_dcb::standInSlot();
    std::scoped_lock guard(slot.lock);
    slot.standIn = std::move(standIn);
}

}  // namespace platform
