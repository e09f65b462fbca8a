#include <cerrno>

#include "platform/serial/serial_device.h"

namespace platform {

OpenFailure openFailureOf(int code) {
    if (code == EACCES || code == EPERM) return OpenFailure::NoPermission;
    // A name the device map no longer resolves, a node gone, a device that
    // is being removed: nothing is there to be taken.
    if (code == ENOENT || code == ENODEV || code == ENXIO || code == kNoSuchPort)
        return OpenFailure::Absent;
    return OpenFailure::InUse;
}

}  // namespace platform
