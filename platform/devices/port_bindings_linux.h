// Bindings: a directory of symlinks that name ports by hand.
//
//   ~/.config/telvarindo/ports/com5  -> /dev/pts/3
//   ~/.config/telvarindo/ports/COM40 -> ../../../dev/serial/by-id/usb-FTDI_...
//   ~/.config/telvarindo/ports/com20 -> rfc2217://rack7:2001
//
// The entry's name (comN, any case, N from 1 to 128, the numbers the port
// list can hold) is the port's number; the link's target, absolute or
// relative to the directory, is the device; a target that reads as a remote
// port's URL (platform/serial/remote_address.h) makes the port that remote
// port, and a malformed one is ignored with one line on stderr. A binding
// beyond 128 is ignored with one line on stderr.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/console_guard_linux.h"
#include "platform/devices/fs_probe_linux.h"

namespace platform::devices_linux {

struct PortBinding {
    int number = 0;
    NodeIdentity device;  // device.path is the canonical target, what open() is given
                          // (a remote port's URL, without a device number)
};

// The usable bindings in ascending number. Skipped: entries that are not
// symlinks or not named comN with N from 1 to 128, targets that do not
// resolve to a serial terminal (see isSerialTerminalNode: nothing, a file, a
// directory, /dev/null, a link loop), consoles, and a second binding of a
// number already taken (entry names compared in byte order, the first wins:
// "COM5" before "com5"), malformed remote URLs. No target is opened and no
// host is looked up. The program's list of remote ports
// (ListedRemotePorts) follows, each number a binding of the directory has
// not taken.
std::vector<PortBinding> readBindings(const DeviceRoots& roots, const ConsoleGuard& consoles);

}  // namespace platform::devices_linux
