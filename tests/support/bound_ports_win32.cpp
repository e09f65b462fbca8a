// COM ports for the window tests under Wine: each bound port is a terminal
// of pty_device linked as COMn in the prefix's dosdevices and listed in the
// COM map (SERIALCOMM) as a serial driver lists it, which is where the
// program finds its ports. The "private roots" here make sure the machine's
// own serial ports are neither listed nor linked while the tests run.
//
// The COM map and dosdevices belong to the whole prefix: a test program that
// binds ports here must not run beside another that does (ctest RUN_SERIAL).
#include <stdexcept>

#include "tests/support/bound_ports.h"
#include "tests/support/wine/pty_device_client.h"
#include "tests/support/wine/serialcomm_values.h"

namespace testing_support {

namespace {

PtyDevices& Devices() { return PtyDevices::instance(); }

// The COM map's values of this program, removed at its end at the latest.
SerialCommValues& ComMap() {
    static SerialCommValues values;
    return values;
}

std::string Tag(int number) { return "Bound" + std::to_string(number); }

std::string& RootsFailure() {
    static std::string failure;
    return failure;
}

// Wine's mount manager may link and list the machine's serial ports again
// when a session starts; they are taken away again before each test, so
// a window listing every COM port can only ever open the tests' own.
void GuardMachinePorts() {
    if (!Devices().available())
        RootsFailure() = Devices().failure();
    else if (!Devices().guardMachinePorts() || !SerialCommValues::removeMachinePorts())
        RootsFailure() = "the machine's own COM ports could not be put out of reach";
}

}  // namespace

PrivateDeviceRoots::PrivateDeviceRoots() { GuardMachinePorts(); }

BoundPorts::BoundPorts(const PrivateDeviceRoots& roots) : roots_(roots) {
    GuardMachinePorts();
    if (!RootsFailure().empty()) throw std::runtime_error(RootsFailure());
}

BoundPorts::~BoundPorts() {
    for (auto& [number, pty] : ptys_) unbind(number);
}

PtyPair& BoundPorts::bind(int number) {
    ptys_.erase(number);  // an earlier pair of the number goes before the new one comes
    auto pty = std::make_unique<PtyPair>();
    if (Devices().bind(number).empty())
        throw std::runtime_error("pty_device could not bind COM" + std::to_string(number));
    pty->comNumber_ = number;
    pty->slavePath_ = "\\\\.\\COM" + std::to_string(number);  // what SerialDevice opens
    if (!ComMap().setString(Tag(number), "COM" + std::to_string(number)))
        throw std::runtime_error("COM" + std::to_string(number) + " could not be listed");
    PtyPair& ref = *pty;
    ptys_[number] = std::move(pty);
    return ref;
}

void BoundPorts::unbind(int number) {
    ComMap().remove(Tag(number));
    if (ptys_.count(number)) Devices().unlink(number);
}

}  // namespace testing_support
