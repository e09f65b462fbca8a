// Line control through the kernel's termios2 (internal to the serial room).
//
// termios2 carries the rate as a number (c_ospeed) next to the BOTHER flag,
// which is how Linux sets rates that have no Bxxx constant (14400, 56000,
// 128000, 256000, ...). Its definition lives in <asm/termbits.h>, and that
// header cannot share a translation unit with glibc's <termios.h>: both
// define struct termios (glibc's has extra c_ispeed/c_ospeed members and a
// 32-entry c_cc, the kernel's has 19), so the compiler stops with
// "redefinition of 'struct termios'". termios2_linux.cpp is therefore the one
// file that includes the kernel header, and this header speaks plain integers
// only. The c_cflag bit values are the same numbers in both headers (glibc
// copies them from the kernel), so flags computed with <termios.h> elsewhere
// (mapLineSettings) mean the same here.
#pragma once

#include <cstdint>

#include "platform/serial/serial_device.h"
#include "platform/status.h"

namespace platform::line_control {

// What the kernel reports of a device's line.
struct KernelLine {
    std::uint32_t controlFlags = 0;  // c_cflag
    std::uint32_t rate = 0;          // c_ospeed, bit/s
    std::uint32_t inputFlags = 0;    // c_iflag (XON/XOFF flow control)
};

// Raw mode: no echo, line editing, signals or byte translation; receiver on,
// modem lines ignored, no hardware or XON/XOFF flow control. No parity check
// in the kernel (INPCK, IGNPAR and PARMRK off): with INPCK the kernel hands a
// byte with a parity or framing error over as 0x00 (or drops it, or marks it
// with 0xFF 0x00), and received bytes must pass as they came. VMIN 1 / VTIME
// 0, so that on this non-blocking descriptor a read with nothing queued fails
// with EAGAIN and a read of 0 can only mean a hang-up. The rate and word
// format stay as they are.
Status makeRaw(int fd);

Result<KernelLine> readLine(int fd);

// Replaces the word-format bits (flags.clear, then flags.set) and the flow
// control bits (flowFlags) and sets the rate with BOTHER, input rate equal to output rate; the parity check stays
// off (see makeRaw). The driver's answer is read back and compared field by
// field (compareKeptLine, and the flow control): when the ioctl fails or the driver did not keep a
// field, the previous termios2 is restored and the call fails with kRefused.
// Errors of a device that has gone come back as kDeviceGone.
Status applyLine(int fd, const ControlFlags& flags, std::uint32_t rate, FlowControl flow);

}  // namespace platform::line_control
