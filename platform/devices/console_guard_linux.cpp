/*
 * Loads the kernel's console tty names once, from "console" plus each name in the sysfs active
 * list, and takes each name's node identity under the dev root. Callers then test ports against
 * both lists, by bare name with isConsoleName or by node with isConsoleNode.
 */
#include "platform/devices/console_guard_linux.h"

#include <algorithm>
#include <sstream>

namespace platform::devices_linux {

ConsoleGuard ConsoleGuard::load(const DeviceRoots& roots) {
    ConsoleGuard guard;
    // Added first and unconditionally, so <dev>/console is guarded even when the active list
    // cannot be read.
    guard.names_.push_back("console");
    if (auto active = readAttribute(roots.sysfs + "/class/tty/console/active")) {
        std::istringstream words(*active);
        std::string name;
        while (words >> name) {
            // A name is a tty's name, never a path: anything else is not
            // the kernel's and is ignored.
            if (name.find('/') == std::string::npos && name != "." && name != "..")
                guard.names_.push_back(name);
        }
    }
    // One identity per name, so nodes_ follows names_ in order.
    for (const auto& name : guard.names_)
        guard.nodes_.push_back(identifyNode(roots.dev + "/" + name));
    return guard;
}

// Exact, case-sensitive match against a bare tty name such as "ttyS0", never a path.
bool ConsoleGuard::isConsoleName(std::string_view ttyName) const {
    return std::find(names_.begin(), names_.end(), ttyName) != names_.end();
}

bool ConsoleGuard::isConsoleNode(const NodeIdentity& node) const {
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [&](const NodeIdentity& console) { return console.sameNodeAs(node); });
}

}  // namespace platform::devices_linux
