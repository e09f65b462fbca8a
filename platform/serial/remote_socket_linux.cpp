/*
 * Carries out the remote port's socket calls on Linux with poll, non-blocking socket flags and an
 * eventfd as the wake. waitOn polls the connection and, when given, the wake, and drains a
 * signalled wake itself so that the next wait blocks again. receiveNow and sendNow retry on EINTR
 * and turn EAGAIN into nullopt, leaving the caller's loop to decide when to wait.
 */
#include "platform/serial/remote_socket.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/serial/device_errors_linux.h"

namespace platform::remote_socket {

using serial_errors::deviceGone;

Result<Wake> Wake::make() {
    Wake wake;
    // The counter starts at 0, so the wake is unsignalled until signal(); non-blocking, so a drain
    // or signal never blocks.
    wake.socket_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid()) return Status::fromErrno("eventfd");
    return wake;
}

// A counter at its limit is already readable: the wake stays signalled.
void Wake::signal() const {
    // Each signal adds 1 to the counter: three signals before a wait still give one wake-up.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(socket_.get(), &one, sizeof one);
}

void Wake::drain() const {
    // Reading the 8-byte counter sets it back to 0, however many signals came; on a counter of 0
    // the read fails with EAGAIN and nothing changes.
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(socket_.get(), &count, sizeof count);
}

// The socket stays in the set with no events when nothing is wanted of it:
// poll still tells of its end then.
Result<Woken> waitOn(const UniqueSocket& socket, Interest interest, const Wake* wake, int timeout,
                     std::string_view what) {
    // Interest None gives 0: no events asked of the socket.
    const short events = interest == Interest::Readable   ? POLLIN
                         : interest == Interest::Writable ? POLLOUT
                                                          : 0;
    pollfd fds[2] = {{socket.get(), events, 0}, {wake ? wake->get() : -1, POLLIN, 0}};
    // Without a wake only the first entry is polled, so the -1 entry is never passed.
    if (::poll(fds, wake ? 2 : 1, timeout) < 0) {
        // An interrupted poll reports neither end nor wake, and the caller waits again.
        if (errno == EINTR) return Woken{};
        return Status::fromErrno(what);
    }
    Woken woken;
    // poll reports POLLERR and POLLHUP even when they were not asked for, so the end is seen under
    // Interest None too.
    woken.ended = (fds[0].revents & (POLLERR | POLLHUP)) != 0;
    if (wake && (fds[1].revents & POLLIN)) {
        woken.wake = true;
        wake->drain();
    }
    return woken;
}

Result<std::optional<std::size_t>> receiveNow(const UniqueSocket& socket, void* buffer,
                                              std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::recv(socket.get(), buffer, capacity, MSG_DONTWAIT);
        if (got >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(got));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>();
        // The failure carries errno and its system text, with no prefix.
        return Status::failure(errno, std::strerror(errno));
    }
}

Result<std::optional<std::size_t>> sendNow(const UniqueSocket& socket, const void* bytes,
                                           std::size_t length, std::string_view url) {
    for (;;) {
        // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE, reported as
        // deviceGone, instead of raising SIGPIPE.
        const ssize_t sent = ::send(socket.get(), bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(sent));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>();
        return deviceGone("write " + std::string(url), errno);
    }
}

// Sent bytes the peer's stack has not acknowledged are still on their way.
Result<bool> allAcknowledged(const UniqueSocket& socket, std::string_view url) {
    int unsent = 0;
    if (::ioctl(socket.get(), SIOCOUTQ, &unsent) != 0)
        return Status::fromErrno("output queue " + std::string(url));
    return unsent == 0;
}

Status connectionEnded(std::string_view what) { return deviceGone(what); }

// Linux sockets need no start: success.
Status startSockets() { return {}; }

}  // namespace platform::remote_socket
