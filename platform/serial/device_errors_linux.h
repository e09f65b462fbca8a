// How the serial room turns a failed system call into a Status (internal).
//
// A tty whose device has gone away (adapter pulled, pseudo-terminal master
// closed) is hung up by the kernel: its ioctls and writes fail with EIO, and
// a USB serial node that is being removed can also answer ENXIO or ENODEV.
// Those are reported as kDeviceGone so that callers never read them as a
// passing error or as "no data".
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/serial/serial_device.h"
#include "platform/status.h"

namespace platform::serial_errors {

inline bool meansDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

inline Status deviceGone(std::string_view what, int error = EIO) {
    std::string text(what);
    text += ": device gone (";
    text += std::strerror(error);
    text += ")";
    return Status::failure(kDeviceGone, std::move(text));
}

// errno (or error) as a Status, "what: strerror", with gone devices as kDeviceGone.
inline Status systemFailure(std::string_view what, int error = errno) {
    return meansDeviceGone(error) ? deviceGone(what, error) : Status::fromErrno(what, error);
}

}  // namespace platform::serial_errors
