/*
 * Gives the Linux tests a device tree of their own: the roots constructor makes sys/class/tty,
 * dev, ports and locks under a temporary folder and points four environment variables at them, and
 * BoundPorts makes a port by linking ports/comN to the slave path of a new pty.
 */
#include "tests/support/bound_ports.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

PrivateDeviceRoots::PrivateDeviceRoots() {
    root_.mkdir("sys/class/tty");
    root_.mkdir("dev");
    root_.mkdir("ports");
    root_.mkdir("locks");
    ::setenv("TELVARINDO_SYSFS", root_.file("sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", root_.file("dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", root_.file("ports").c_str(), 1);
    ::setenv("TELVARINDO_LOCKDIR", root_.file("locks").c_str(), 1);
}

BoundPorts::BoundPorts(const PrivateDeviceRoots& roots) : roots_(roots) {}

BoundPorts::~BoundPorts() {
    for (auto& [number, pty] : ptys_) unbind(number);
}

PtyPair& BoundPorts::bind(int number) {
    // Removing an old link first lets a number be bound again; the old pair in ptys_ is then
    // replaced and freed.
    unbind(number);
    auto pty = std::make_unique<PtyPair>();
    roots_.root().symlink(pty->slavePath(), "ports/com" + std::to_string(number));
    PtyPair& ref = *pty;
    ptys_[number] = std::move(pty);
    return ref;
}

void BoundPorts::unbind(int number) {
    std::error_code ignored;
    // Passing an error code means a link that is already gone is not an error, so the destructor
    // can unbind every number.
    std::filesystem::remove(roots_.root().file("ports/com" + std::to_string(number)), ignored);
}

}  // namespace testing_support
