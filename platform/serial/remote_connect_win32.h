// Reaching a TCP server within a deadline on Winsock (internal to the
// serial room): the name looked up as on Linux (remote_lookup.h), then the
// addresses tried in turn with non-blocking connects, each given what is
// left of the deadline. Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/remote_socket_win32.h"
#include "platform/status.h"

namespace platform::remote_connect {

// A connected, non-blocking, not inherited TCP socket with TCP_NODELAY (a
// terminal sends keystrokes one by one). Failures: kNoSuchPort for a host
// that does not resolve, ETIMEDOUT when the deadline passes, else the error
// of the last connect tried (ECONNREFUSED and the like as their errno
// values); the message names host and port.
Result<remote_socket::UniqueSocket> connectTcp(const std::string& host, std::uint16_t port,
                                               std::chrono::steady_clock::time_point deadline);

}  // namespace platform::remote_connect
