/*
 * Opens a pseudo-terminal pair, keeping the master and a slave descriptor of its own, and puts the
 * slave in raw mode. Afterwards it reports how many bytes wait unread on the slave side and clears
 * exclusive mode there. Every failing step returns a status naming the call and, where relevant,
 * the slave path.
 */
#include "tools/simulator/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdlib>

namespace simulator {

using platform::Result;
using platform::Status;

Result<PseudoTerminal> PseudoTerminal::create() {
    PseudoTerminal pty;
    // O_NONBLOCK makes writes to a full master return EAGAIN instead of waiting. O_NOCTTY keeps
    // the pty from becoming the simulator's controlling terminal.
    pty.master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!pty.master_.valid()) return Status::fromErrno("posix_openpt");
    // grantpt and unlockpt must both succeed before the slave can be opened.
    if (::grantpt(pty.master()) != 0) return Status::fromErrno("grantpt");
    if (::unlockpt(pty.master()) != 0) return Status::fromErrno("unlockpt");
    char name[128];
    // ptsname_r returns its error number rather than setting errno, so the number is passed on
    // explicitly.
    if (int error = ::ptsname_r(pty.master(), name, sizeof name); error != 0)
        return Status::fromErrno("ptsname", error);
    pty.slavePath_ = name;
    pty.slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!pty.slave_.valid()) return Status::fromErrno("open " + pty.slavePath_);
    // Raw, so that nothing is echoed back or translated before the terminal
    // sets its own line settings (and after it closes, since ours persist).
    termios settings{};
    if (::tcgetattr(pty.keptSlave(), &settings) != 0)
        return Status::fromErrno("tcgetattr " + pty.slavePath_);
    ::cfmakeraw(&settings);
    if (::tcsetattr(pty.keptSlave(), TCSANOW, &settings) != 0)
        return Status::fromErrno("tcsetattr " + pty.slavePath_);
    return pty;
}

Result<int> PseudoTerminal::unreadBySlave() const {
    int count = 0;
    // FIONREAD on the slave counts bytes the master has written that the slave side has not read
    // yet.
    if (::ioctl(keptSlave(), FIONREAD, &count) != 0) return Status::fromErrno("FIONREAD");
    return count;
}

// TIOCNXCL turns off exclusive mode, so other opens of the slave are not refused. Its result is
// ignored.
void PseudoTerminal::clearExclusive() const { ::ioctl(keptSlave(), TIOCNXCL); }

}  // namespace simulator
