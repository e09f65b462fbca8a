// Reaching a TCP server within a deadline (internal to the serial room).
//
// getaddrinfo has no timeout of its own (a dead name server holds it for
// the resolver's full retry time), so it runs on a thread of its own; a
// lookup still going at the deadline is left to finish alone and its answer
// is dropped. The addresses are then tried in turn with non-blocking
// connects, each given what is left of the deadline. Linux.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace platform::remote_connect {

// A connected, non-blocking, close-on-exec TCP socket with TCP_NODELAY (a
// terminal sends keystrokes one by one). Failures: kNoSuchPort for a host
// that does not resolve, ETIMEDOUT when the deadline passes, else the
// errno of the last connect tried; the message names host and port.
Result<UniqueFd> connectTcp(const std::string& host, std::uint16_t port,
                            std::chrono::steady_clock::time_point deadline);

}  // namespace platform::remote_connect
