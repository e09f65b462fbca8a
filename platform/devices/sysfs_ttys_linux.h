// The serial ttys the kernel has registered, as sysfs shows them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/devices/console_guard_linux.h"
#include "platform/devices/device_map.h"

namespace platform::devices_linux {

struct NativeTty {
    std::string name;        // "ttyUSB0"
    std::string devicePath;  // <dev>/ttyUSB0
    UsbIdentity usb;         // empty when the tty is not on USB
};

// The real serial ttys in name order (plain byte order): virtual terminals,
// phantom serial-core ports and consoles left out.
// How a serial-core port (ttyS*) is told from the 8250 driver's phantoms:
// its type attribute when readable (0 is a phantom); else other sysfs facts
// (no clock, or neither an I/O nor a memory address: phantom; hardware that
// a bus or the firmware reported: real); only where sysfs cannot tell is the
// node opened, non-blocking, and asked with TIOCGSERIAL.
std::vector<NativeTty> listNativeTtys(const DeviceRoots& roots, const ConsoleGuard& consoles);

// Whether the character device rdev is a serial terminal, decided without
// opening it: a pseudo-terminal slave, or a device of sysfs's tty class
// (<sysfs>/dev/char/M:m) other than the kernel's own terminals (tty, ttyN,
// console, ptmx). /dev/null and the like are not.
bool isSerialTerminalNode(const std::string& sysfsRoot, dev_t rdev);

}  // namespace platform::devices_linux
