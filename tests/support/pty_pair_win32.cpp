// The device side of a COM port under Wine: the pseudo-terminal is pty_device's
// (wine/pty_device_client.h), bound as COMn by BoundPorts, and every call goes
// to that helper. Until it is bound, or once closed, the pair has no device:
// reads give nothing and writes fail.
#include <algorithm>
#include <stdexcept>

#include "tests/support/pty_pair.h"
#include "tests/support/wine/pty_device_client.h"

namespace testing_support {

namespace {
PtyDevices& Devices() { return PtyDevices::instance(); }

// Large writes go in pieces, so that one answer of the helper never waits
// long on a terminal the program has stopped reading.
constexpr std::size_t kPiece = 64 * 1024;
}  // namespace

PtyPair::PtyPair() = default;

PtyPair::~PtyPair() { closeMaster(); }

void PtyPair::closeMaster() {
    if (comNumber_ != 0) Devices().pull(comNumber_);
    comNumber_ = 0;
}

void PtyPair::writeAll(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        if (comNumber_ == 0 || !Devices().send(comNumber_, bytes.substr(at, kPiece)))
            throw std::runtime_error("the device's write failed");
    }
}

std::size_t PtyPair::writeSome(const char* bytes, std::size_t size) {
    if (comNumber_ == 0) return 0;
    return Devices().sendSome(comNumber_, std::string(bytes, std::min(size, kPiece)));
}

std::string PtyPair::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    if (comNumber_ == 0) return {};
    return Devices().receive(comNumber_, n, timeout);
}

std::string PtyPair::readAvailable(std::chrono::milliseconds timeout) {
    if (comNumber_ == 0) return {};
    return Devices().receiveSome(comNumber_, 1 << 20, timeout);
}

}  // namespace testing_support
