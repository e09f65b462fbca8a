// Which device nodes are the kernel's console and so must never be listed,
// resolved or opened.
//
// <sysfs>/class/tty/console/active names the consoles in use, blank
// separated ("tty0 ttyS0"); /dev/console is always one. A node counts as a
// console when its canonical path or its device number matches <dev>/<name>,
// so a symlink or a second node of the same device is caught as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/device_map.h"
#include "platform/devices/fs_probe_linux.h"

namespace platform::devices_linux {

class ConsoleGuard {
public:
    static ConsoleGuard load(const DeviceRoots& roots);

    bool isConsoleName(std::string_view ttyName) const;
    bool isConsoleNode(const NodeIdentity& node) const;

private:
    std::vector<std::string> names_;
    std::vector<NodeIdentity> nodes_;
};

}  // namespace platform::devices_linux
