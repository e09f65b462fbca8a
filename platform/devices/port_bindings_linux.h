// Bindings: a directory of symlinks that name ports by hand.
//
//   ~/.config/telvarindo/ports/com5  -> /dev/pts/3
//   ~/.config/telvarindo/ports/COM40 -> ../../../dev/serial/by-id/usb-FTDI_...
//
// The entry's name (comN, any case, N from 1 to 255) is the port's number;
// the link's target, absolute or relative to the directory, is the device.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/console_guard_linux.h"
#include "platform/devices/fs_probe_linux.h"

namespace platform::devices_linux {

struct PortBinding {
    int number = 0;
    NodeIdentity device;  // device.path is the canonical target, what open() is given
};

// The usable bindings in ascending number. Skipped: entries that are not
// symlinks or not named comN, targets that do not resolve to a character
// device, consoles, and a second binding of a number already taken (entry
// names compared in byte order, the first wins: "COM5" before "com5").
std::vector<PortBinding> readBindings(const std::string& bindingsDir, const ConsoleGuard& consoles);

}  // namespace platform::devices_linux
