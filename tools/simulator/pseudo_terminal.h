// The simulator's pseudo-terminal: the master is the device's side, the slave
// path is what the terminal opens as its port.
//
// The simulator opens the slave once itself, sets it raw and keeps that
// descriptor for its whole life. Without it, the pty would be torn down (and
// the master would read EIO) each time the terminal closes the port, and the
// terminal could not close and reopen the same port. The master is
// non-blocking. Both descriptors close when the object goes; closing the
// master hangs up any slave still open, which is how a pulled adapter looks.
#pragma once

#include <string>

#include "platform/status.h"
#include "tools/simulator/unique_fd.h"

namespace simulator {

class PseudoTerminal {
public:
    static platform::Result<PseudoTerminal> create();

    int master() const { return master_.get(); }
    int keptSlave() const { return slave_.get(); }
    const std::string& slavePath() const { return slavePath_; }

    // Bytes the master wrote that no one has read from the slave yet
    // (FIONREAD on the kept slave).
    platform::Result<int> unreadBySlave() const;
    // Clears the exclusive-open flag of the slave (TIOCNXCL). The flag lives
    // on the tty, not on a descriptor, so it outlives the descriptor that set
    // it as long as ours keeps the tty alive.
    void clearExclusive() const;

private:
    PseudoTerminal() = default;
    UniqueFd master_;
    UniqueFd slave_;
    std::string slavePath_;
};

}  // namespace simulator
