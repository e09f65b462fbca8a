// The serial ttys the kernel has registered, as sysfs shows them.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/console_guard_linux.h"
#include "platform/devices/device_map.h"

namespace platform::devices_linux {

struct NativeTty {
    std::string name;        // "ttyUSB0"
    std::string devicePath;  // <dev>/ttyUSB0
    std::string product;     // USB product string, empty when none
};

// The real serial ttys in name order (plain byte order): virtual terminals,
// phantom serial-core ports and consoles left out.
std::vector<NativeTty> listNativeTtys(const DeviceRoots& roots, const ConsoleGuard& consoles);

}  // namespace platform::devices_linux
