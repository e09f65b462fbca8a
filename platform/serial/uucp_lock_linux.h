// UUCP lock files: how Linux serial programs (minicom, picocom, cu, ...)
// tell each other that a device is in use (internal to the serial room).
//
// The lock of /dev/ttyUSB0 is the file LCK..ttyUSB0 in the lock directory,
// holding its owner's pid as ten characters and a line feed ("%10d\n"); the
// name is the last component of the device's canonical path, so every link
// to one node shares its lock. The directory is TELVARINDO_LOCKDIR when set,
// else /run/lock, else /var/lock.
//
// A lock whose owner lives refuses the device (EBUSY). A stale lock is taken
// over: its pid is gone, or it is this process's own pid on a lock this
// process does not hold (left by a crash of an earlier process with the same
// pid), or it holds no pid and was last written more than a few seconds ago
// (a fresh empty file is another program writing its pid). Old binary locks
// (the pid as a 4-byte integer) are read as well. Where the directory is
// missing or not writable, the device goes without a lock file: flock and
// TIOCEXCL still keep it exclusive. A lock is removed by its object, and only
// while the file still holds this process's pid.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::uucp_lock {

// "%10d\n" of pid.
std::string lockFileContent(pid_t pid);
// The owner written in a lock file, or nullopt when it holds none.
std::optional<pid_t> lockFileOwner(std::string_view content);
// LCK..<name> for a device path, or "" when the path has no usable name.
std::string lockFileName(const std::string& devicePath);
// TELVARINDO_LOCKDIR, /run/lock or /var/lock, whichever comes first and is a
// directory; "" when none is.
std::string lockDirectory();

class DeviceLock {
public:
    DeviceLock() = default;  // holds nothing
    ~DeviceLock();           // releases
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Fails with EBUSY, naming the owner, when a live owner holds the
    // device's lock; creates nothing.
    static Status checkFree(const std::string& directory, const std::string& devicePath);
    // Takes the device's lock, taking a stale one over. EBUSY when a live
    // owner holds it; success without a file where none can be written.
    static Result<DeviceLock> acquire(const std::string& directory, const std::string& devicePath);

    // The lock file held, "" when none.
    const std::string& path() const { return path_; }
    void release();

private:
    explicit DeviceLock(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace platform::uucp_lock
