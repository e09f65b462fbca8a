// A private device tree for tests, and pseudo-terminals bound in it as COM
// ports.
//
// PrivateDeviceRoots makes a temporary root (an empty sysfs, a dev
// directory, a bindings directory, a lock directory) and points the device
// map's and the serial device's environment variables at it, so the machine's own serial devices are never seen. Make
// it before any thread that reads the environment starts. BoundPorts binds
// pseudo-terminals as COMn there; the test holds their master side as the
// device. Bindings are removed when BoundPorts goes.
//
// On Windows (bound_ports_win32.cpp) the ports are pty_device's terminals
// linked as COMn in the Wine prefix and listed in its COM map, and the
// roots keep the machine's own COM ports out of that map and those links.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class PrivateDeviceRoots {
public:
    PrivateDeviceRoots();
    const TempDir& root() const { return root_; }
    std::string bindingsDir() const { return root_.file("ports"); }
    std::string lockDir() const { return root_.file("locks"); }

private:
    TempDir root_;
};

class BoundPorts {
public:
    explicit BoundPorts(const PrivateDeviceRoots& roots);
    ~BoundPorts();
    BoundPorts(const BoundPorts&) = delete;
    BoundPorts& operator=(const BoundPorts&) = delete;

    PtyPair& bind(int number);  // a new pty answering as COMn
    void unbind(int number);    // removes the binding; the pty stays

private:
    const PrivateDeviceRoots& roots_;
    std::map<int, std::unique_ptr<PtyPair>> ptys_;
};

}  // namespace testing_support
