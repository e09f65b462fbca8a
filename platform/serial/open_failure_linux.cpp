#include <cerrno>

#include "platform/serial/serial_device.h"

namespace platform {

OpenFailure openFailureOf(int code) {
    return code == EACCES || code == EPERM ? OpenFailure::NoPermission : OpenFailure::InUse;
}

}  // namespace platform
