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
    bool checkParity = false;        // INPCK in c_iflag
};

// Raw mode: no echo, line editing, signals or byte translation; receiver on,
// modem lines ignored, no hardware or XON/XOFF flow control, no parity
// check until applyLine asks for one. VMIN 1 / VTIME 0, so that on this
// non-blocking descriptor a read with nothing queued fails with EAGAIN and a
// read of 0 can only mean a hang-up. The rate and word format stay as they are.
Status makeRaw(int fd);

Result<KernelLine> readLine(int fd);

// Replaces the word-format bits (flags.clear, then flags.set), sets the rate
// with BOTHER, input rate equal to output rate, and turns the check of
// received parity (INPCK) on or off. With the check on and neither IGNPAR nor
// PARMRK set, the kernel hands a byte that fails it over as 0x00. The driver's answer is
// read back: a rate it rejects (the ioctl fails, or the rate it reports is
// more than kRateTolerancePercent away from the one asked) restores the
// previous termios2 and fails with kRefused. Errors of a device that has gone
// come back as kDeviceGone.
Status applyLine(int fd, const ControlFlags& flags, std::uint32_t rate, bool checkParity);

// UART receivers tolerate a few percent of rate error in total; drivers
// report the rate their clock divisor really gives, which for an honest
// setting lies well within this.
inline constexpr std::uint32_t kRateTolerancePercent = 3;

}  // namespace platform::line_control
