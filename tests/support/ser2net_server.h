// A ser2net (Debian's, 4.3) started for one test: its own YAML file in a
// temporary directory, its accepter on 127.0.0.1 and a free port, its
// connector a pseudo-terminal whose master the test holds.
//
// The port is picked by binding port 0 and letting it go; the server is
// waited for until it accepts a connection (up to 10 s). ser2net is a test
// dependency (scripts/setup-deps.sh installs it); without it the tests
// fail and say so. Killed, and the pseudo-terminal closed, by the destructor.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// True when the ser2net program can be run here.
bool ser2netInstalled();

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

class Ser2netServer {
public:
    enum class Mode { Rfc2217, RawTcp };
    explicit Ser2netServer(Mode mode = Mode::Rfc2217);
    ~Ser2netServer();

    // False (and why in error()) when the server did not come up.
    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string url() const;
    PtyPair& line() { return line_; }
    // Ends the server at once (SIGKILL): its connections drop.
    void kill();

private:
    PtyPair line_;
    TempDir dir_;
    int port_ = 0;
    bool started_ = false;
    std::string error_;
    std::unique_ptr<ChildProcess> process_;
    Mode mode_;
};

}  // namespace testing_support
