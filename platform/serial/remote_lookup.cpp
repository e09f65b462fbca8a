/*
 * Looks up a host and port with getaddrinfo on a detached thread, and waits on a condition
 * variable for the answer until a deadline. The caller and the thread share one heap Lookup
 * through a shared_ptr. A thread that is still running after the caller has given up therefore
 * writes into state that stays alive until the thread ends, and its address list is then freed by
 * AddrList's deleter. An answer that comes in time hands its list to the caller; an error or an
 * empty list becomes kNoSuchPort.
 */
#include "platform/serial/remote_lookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/serial/serial_device.h"

namespace platform::remote_connect {

using Clock = std::chrono::steady_clock;

// Every AddrList path frees the getaddrinfo list once, with freeaddrinfo.
void AddrInfoDeleter::operator()(addrinfo* list) const { ::freeaddrinfo(list); }

namespace {

// Shared between the caller and the lookup thread, which may outlive it.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int error = 0;
    AddrList list;
};

}  // namespace

Result<AddrList> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                         const std::string& what) {
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            // No AI_ADDRCONFIG: on a machine with loopback only it would
            // refuse to look up 127.0.0.1 and ::1, the addresses that work there.
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            // The call runs without the lock, so a slow lookup never holds up the caller's timed
            // wait.
            const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
            std::scoped_lock guard(lookup->lock);
            lookup->error = error;
            lookup->list.reset(list);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return Status::fromErrno(what + ": name lookup", e.code().value());
    }
    std::unique_lock guard(lookup->lock);
    // The predicate is checked under the lock before sleeping, so a notify that came before the
    // wait began is not lost.
    if (!lookup->done.wait_until(guard, deadline, [&] { return lookup->finished; }))
        return Status::fromErrno(what + ": name lookup", ETIMEDOUT);
    if (lookup->error != 0 || !lookup->list)
        return Status::failure(kNoSuchPort, what + ": " + ::gai_strerror(lookup->error));
    return std::move(lookup->list);
}

}  // namespace platform::remote_connect
