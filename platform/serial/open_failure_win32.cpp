#include "platform/win32/windows_api.h"

#include "platform/serial/serial_device.h"

namespace platform {

// Share mode 0 is how Windows keeps a port to one program: the second
// opener gets ERROR_ACCESS_DENIED. A COM number the system has no device
// for answers ERROR_FILE_NOT_FOUND (Wine too, for a missing or dangling
// dosdevices link).
OpenFailure openFailureOf(int code) {
    switch (code) {
        case kNoSuchPort:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return OpenFailure::Absent;
        default:
            return OpenFailure::InUse;
    }
}

}  // namespace platform
