// The modem lines and break of a tty (internal to the serial room, Linux).
//
// Plain ioctls on the descriptor: TIOCMGET/TIOCMBIS/TIOCMBIC for the lines,
// TIOCSBRK/TIOCCBRK for break, TIOCMIWAIT to wait for an input line to
// change. A driver that does not know them (pseudo-terminals answer ENOTTY,
// some USB drivers EINVAL) fails with kNoModemLines, or kNoModemWait for a
// wait; a gone device with kDeviceGone.
//
// TIOCMIWAIT ends only on a line change, a hang-up or a signal, so a waiter
// registers its thread with a ModemWaiter, and whoever must release it sends
// that thread a signal whose handler does nothing (installed without
// SA_RESTART, so the ioctl returns EINTR), again until the waiter has left.
#pragma once

#include <pthread.h>

#include <functional>
#include <mutex>

#include "platform/status.h"

namespace platform::modem_lines {

Result<unsigned> read(int fd);  // ModemLine bits
Status set(int fd, unsigned lines, bool raised);
Status setBreak(int fd, bool on);

class ModemWaiter {
public:
    // Waits in TIOCMIWAIT on the calling thread until an input line changes
    // (success) or released() is true after a release (kNotOpen).
    Status wait(int fd, const std::function<bool()>& released);
    // Sends the release signal to the waiting thread until it has left
    // wait(); returns at once when nobody waits. The caller first makes
    // released() true.
    void release();

private:
    std::mutex lock_;
    bool waiting_ = false;
    pthread_t thread_{};
};

}  // namespace platform::modem_lines
