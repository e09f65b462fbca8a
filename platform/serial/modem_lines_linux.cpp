/*
 * Turns tty modem-line ioctls into the platform's line bits and Status, and lets one thread block
 * until an input line changes while another thread pulls it out. read and set translate between
 * TIOCM_* bits and kLine* bits through the one kLines table. Every failure goes through failure(),
 * which sorts errnos meaning "no such ioctl" from gone devices and all other errors.
 * ModemWaiter::wait records the calling thread under lock_ before it blocks, and release() keeps
 * signalling that thread until wait() has cleared waiting_.
 */
#include "platform/serial/modem_lines_linux.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/serial/device_errors_linux.h"
#include "platform/serial/serial_device.h"

namespace platform::modem_lines {
namespace {

using serial_errors::systemFailure;

// These errnos mean the driver lacks the ioctl; failure() lets its caller pick the code
// (kNoModemLines, or kNoModemWait for the wait).
bool meansNoModemLines(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

Status failure(const char* what, int error, int unsupportedCode) {
    if (meansNoModemLines(error))
        return Status::failure(unsupportedCode, std::string(what) + ": the driver has no modem lines");
    return systemFailure(what, error);
}

// The one mapping used both ways: read turns every TIOCM bit it finds into a line bit, while set
// passes on only lines that are also in kOutputLines.
constexpr struct {
    int tiocm;
    unsigned line;
} kLines[] = {{TIOCM_DTR, kLineDtr}, {TIOCM_RTS, kLineRts}, {TIOCM_CTS, kLineCts},
              {TIOCM_DSR, kLineDsr}, {TIOCM_CD, kLineDcd},  {TIOCM_RNG, kLineRi}};

// A real-time signal the rest of the program leaves alone; its handler
// only interrupts the ioctl.
int releaseSignal() { return SIGRTMIN + 5; }

// call_once installs the handler a single time per process, on the first wait; sa_flags 0 leaves
// out SA_RESTART, which the EINTR handling in wait() depends on.
void installReleaseHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(releaseSignal(), &action, nullptr);
    });
}

}  // namespace

Result<unsigned> read(int fd) {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return failure("modem lines", errno, kNoModemLines);
    unsigned lines = 0;
    for (const auto& l : kLines)
        if (bits & l.tiocm) lines |= l.line;
    return lines;
}

Status set(int fd, unsigned lines, bool raised) {
    int bits = 0;
    for (const auto& l : kLines)
        if (lines & l.line & kOutputLines) bits |= l.tiocm;
    // TIOCMBIS raises and TIOCMBIC drops only the named lines and leaves the others as they were;
    // a lines value naming no output line still makes the call, with bits 0.
    if (::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return failure("set modem lines", errno, kNoModemLines);
    return {};
}

Status setBreak(int fd, bool on) {
    if (::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) != 0) return failure("break", errno, kNoModemLines);
    return {};
}

// The thread is recorded before the loop, so a release() from then on finds it. released() is
// checked before each ioctl, so the EINTR caused by the release signal ends the wait, while EINTR
// from any other signal just waits again.
Status ModemWaiter::wait(int fd, const std::function<bool()>& released) {
    installReleaseHandler();
    {
        std::scoped_lock guard(lock_);
        waiting_ = true;
        thread_ = ::pthread_self();
    }
    Status result;
    for (;;) {
        if (released()) {
            result = Status::failure(kNotOpen, "waitModemChange: released");
            break;
        }
        if (::ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) == 0) break;
        if (errno == EINTR) continue;
        result = failure("wait for modem lines", errno, kNoModemWait);
        break;
    }
    // waiting_ is cleared under the lock after the ioctl has returned; this is what ends
    // release()'s loop.
    std::scoped_lock guard(lock_);
    waiting_ = false;
    return result;
}

void ModemWaiter::release() {
    // The signal may come just before the waiter enters the ioctl and be
    // lost; sending it again until the waiter has left covers that.
    for (;;) {
        {
            std::scoped_lock guard(lock_);
            if (!waiting_) return;
            ::pthread_kill(thread_, releaseSignal());
        }
        // Two milliseconds between signals, with the lock dropped so that wait() can take it and
        // leave.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace platform::modem_lines
