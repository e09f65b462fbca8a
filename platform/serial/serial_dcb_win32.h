// Line settings <-> the DCB (internal to the serial room on Windows).
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/serial/serial_device.h"
#include "platform/status.h"

namespace platform::serial_dcb {

// The device's DCB with the line setting put in: BaudRate, ByteSize,
// Parity (0..4 are NOPARITY..SPACEPARITY), StopBits (0, 1, 2 are ONESTOPBIT,
// ONE5STOPBITS, TWOSTOPBITS), fParity on with any parity, fBinary on. Raw
// as on Linux: no error character and no abort on error, so every byte
// passes as it came and a line error never stops the transfers. Flow
// control as the setting says: RtsCts is fOutxCtsFlow with RTS on
// handshake, XonXoff fOutX and fInX with DC1/DC3; DSR flow never. DTR and
// RTS otherwise stay as the driver has them. Pure.
DCB withLine(const DCB& current, const LineSettings& settings);

// The line setting a DCB holds. Pure.
LineSettings lineOf(const DCB& dcb);

// What the driver kept against what was given: data bits, stop bits,
// parity, flow control and the rate (within kRateTolerancePercent); a difference is
// kRefused with the fields named. Pure.
Status compareKept(const LineSettings& given, const DCB& kept);

// The installed driver stand-in (driver_stand_in.h), if any, rewrites the
// accepted setting as the one the driver kept.
Status applyStandIn(HANDLE port, const DCB& accepted);

}  // namespace platform::serial_dcb
