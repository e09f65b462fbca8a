/*
 * Opens a TCP connection to a host and port within one steady-clock deadline. connectTcp resolves
 * the name through resolve(), given the same deadline. It then tries each address in turn with
 * tryAddress, which makes a non-blocking socket, starts connect and waits in poll for what is left
 * of the deadline. The first connected socket is returned; otherwise the failure of the last
 * address tried.
 */
#include "platform/serial/remote_connect_linux.h"
#include "platform/serial/remote_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/serial/serial_device.h"

namespace platform::remote_connect {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 rather than 0. It caps at 2^30 to fit poll's int, and once the
// deadline has passed gives 0, which makes poll return at once.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// One address: a non-blocking connect waited for in poll.
Result<UniqueFd> tryAddress(const addrinfo& address, Clock::time_point deadline,
                            const std::string& what) {
    // SOCK_NONBLOCK makes connect return EINPROGRESS instead of blocking past the deadline.
    UniqueFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         address.ai_protocol));
    if (!fd.valid()) return Status::fromErrno(what + ": socket");
    if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0) {
        // A connect that succeeds at once skips the wait entirely.
        if (errno != EINPROGRESS) return Status::fromErrno(what);
        pollfd waiting{fd.get(), POLLOUT, 0};
        int ready = 0;
        // After EINTR the poll is repeated with the time left recomputed, so signals do not
        // stretch the deadline.
        do {
            ready = ::poll(&waiting, 1, millisecondsUntil(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return Status::fromErrno(what, ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT only says that the attempt has ended; SO_ERROR tells whether it succeeded.
        if (ready < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return Status::fromErrno(what);
        if (error != 0) return Status::fromErrno(what, error);
    }
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

Result<UniqueFd> connectTcp(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
    const std::string what = "connect " + host + " port " + std::to_string(port);
    Result<AddrList> addresses = resolve(host, port, deadline, what);
    if (!addresses) return addresses.status();
    // Returned when resolve gives no addresses at all.
    Status last = Status::fromErrno(what, EHOSTUNREACH);
    for (const addrinfo* a = addresses.value().get(); a != nullptr; a = a->ai_next) {
        // Checked before each address, so a deadline spent on earlier addresses stops the loop.
        if (millisecondsUntil(deadline) == 0) return Status::fromErrno(what, ETIMEDOUT);
        Result<UniqueFd> connected = tryAddress(*a, deadline, what);
        if (connected) return connected;
        last = connected.status();
    }
    return last;
}

}  // namespace platform::remote_connect
