// Looking up a host name within a deadline (internal to the serial room).
//
// getaddrinfo has no timeout of its own (a dead name server holds it for
// the resolver's full retry time), so it runs on a thread of its own; a
// lookup still going at the deadline is left to finish alone and its answer
// is dropped. Any system (on Windows the caller has started Winsock).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"

struct addrinfo;

namespace platform::remote_connect {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const;
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The addresses of host (any family, stream sockets, `port` as the service),
// or kNoSuchPort for a host that does not resolve, ETIMEDOUT when the
// deadline passes first; `what` leads every message.
Result<AddrList> resolve(const std::string& host, std::uint16_t port,
                         std::chrono::steady_clock::time_point deadline, const std::string& what);

}  // namespace platform::remote_connect
