// RemotePort's system part on Winsock: the socket is non-blocking and every
// blocking call waits in WSAPoll on it and on a wake of its own (a datagram
// socket, see remote_socket_win32.h), as the Linux file waits in poll on the
// socket and eventfds; the rest is remote_port_shared.cpp.
//
// Unlike Linux, Winsock tells nothing of sent bytes the peer has not yet
// acknowledged (no SIOCOUTQ): the output counts as drained once the stack
// has taken all of it.
#include "platform/win32/windows_api.h"
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>

#include "platform/serial/remote_connect_win32.h"
#include "platform/serial/remote_port.h"
#include "platform/serial/remote_port_state.h"

namespace platform {

namespace {

using remote_socket::socketFailure;
using remote_socket::SocketValue;
using remote_socket::Wake;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

SOCKET native(SocketValue socket) { return static_cast<SOCKET>(socket); }

// What a wait saw: the socket's revents (0 when left out or quiet) and
// whether the wake was signalled (it is drained then).
struct Woken {
    SHORT socket = 0;
    bool wake = false;
};

// Waits until the socket shows `events` (or its end or an error), `wake` is
// signalled or `timeout` ms pass (-1: no limit). `events` 0 leaves the
// socket out: a full inbox waits for its reader, not for the socket.
Result<Woken> waitOn(SocketValue socket, SHORT events, const Wake* wake, int timeout,
                     std::string_view what) {
    WSAPOLLFD fds[2];
    ULONG count = 0;
    int socketAt = -1, wakeAt = -1;
    if (events != 0) {
        socketAt = static_cast<int>(count);
        fds[count++] = {native(socket), events, 0};
    }
    if (wake) {
        wakeAt = static_cast<int>(count);
        fds[count++] = {native(wake->get()), POLLRDNORM, 0};
    }
    if (count == 0) {
        ::Sleep(static_cast<DWORD>(std::max(timeout, 0)));
        return Woken{};
    }
    if (::WSAPoll(fds, count, timeout) == SOCKET_ERROR)
        return socketFailure(std::string(what) + ": WSAPoll", ::WSAGetLastError());
    Woken woken;
    if (socketAt >= 0) woken.socket = fds[socketAt].revents;
    if (wakeAt >= 0 && fds[wakeAt].revents != 0) {
        woken.wake = true;
        wake->drain();
    }
    return woken;
}

}  // namespace

// Takes what the socket holds (up to the inbox limit) through the decoder.
void RemotePort::State::pull() {
    std::scoped_lock guard(inputLock);
    if (!goneReason.empty()) return;
    bool grew = false, answered = false;
    const std::uint64_t noticesBefore = modemNotices;
    static thread_local char chunk[kReceiveChunk];
    while (inboxSize() < kInboxLimit) {
        const int got = ::recv(native(socket.get()), chunk, static_cast<int>(sizeof chunk), 0);
        if (got == 0) {
            goneReason = "connection closed by the server";
            break;
        }
        if (got == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            if (error != WSAEWOULDBLOCK) goneReason = socketFailure("receive", error).message();
            break;
        }
        if (inboxStart > 0 && inboxStart == inbox.size()) inbox.clear(), inboxStart = 0;
        const std::size_t before = inbox.size();
        if (!telnet) {
            inbox.append(chunk, static_cast<std::size_t>(got));
            grew = true;
            continue;
        }
        telnet::Decoded decoded;
        decoded.data.swap(inbox);  // decoded straight onto the inbox, no copy
        decoder.feed(reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(got), decoded);
        inbox.swap(decoded.data);
        grew = grew || inbox.size() > before;
        answered = answered || !decoded.replies.empty();
        takeDecoded(decoded);
        if (!goneReason.empty()) break;
    }
    // Bytes a released write left behind go out with the next look at the socket.
    if (Status flushed = flush(); !flushed && goneReason.empty()) goneReason = flushed.message();
    if (grew || !goneReason.empty()) waitWake.signal();
    if (answered || !goneReason.empty()) replyWake.signal();
    if (modemNotices != noticesBefore || !goneReason.empty()) modemWake.signal();
}

// Sends what the socket takes now, never waiting.
Status RemotePort::State::flush() {
    std::scoped_lock guard(outputLock);
    while (!outbox.empty()) {
        const std::string& bytes = outbox.front().bytes;
        const int sent = ::send(native(socket.get()), bytes.data() + frontSent,
                                static_cast<int>(std::min<std::size_t>(bytes.size() - frontSent, 1 << 30)), 0);
        if (sent == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            if (error == WSAEWOULDBLOCK) return {};
            return Status::failure(kDeviceGone, socketFailure("write " + url, error).message());
        }
        frontSent += static_cast<std::size_t>(sent);
        if (frontSent < bytes.size()) return {};
        outbox.pop_front();
        frontSent = 0;
    }
    return {};
}

// Everything written has been taken by the stack (see the top of the file).
Result<bool> RemotePort::State::drained() {
    if (Status flushed = flush(); !flushed) return flushed;
    return outboxEmpty();
}

RemotePort::RemotePort(std::unique_ptr<State> state) : state_(std::move(state)) {}

RemotePort::~RemotePort() = default;

void RemotePort::release() {
    State& s = *state_;
    s.released.store(true);
    s.waitWake.signal();
    s.writeWake.signal();
    s.replyWake.signal();
    s.modemWake.signal();
}

Result<std::size_t> RemotePort::write(const void* data, std::size_t length) {
    State& s = *state_;
    const std::uint64_t abortsAtStart = s.writeAborts.load();
    const auto deadline = Clock::now() + kWriteTimePerByte * length;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    for (;;) {
        if (done < length && s.outboxEmpty()) {
            const std::size_t n = std::min(kDataUnit, length - done);
            s.queueUnit(s.telnet ? telnet::escapeData(bytes + done, n)
                                 : std::string(reinterpret_cast<const char*>(bytes + done), n),
                        true);
            done += n;
            s.chunksTaken.fetch_add(1);
            s.waitWake.signal();
        }
        Status flushed = s.flush();
        if (!flushed) return done > 0 ? Result<std::size_t>(done) : flushed;
        if (done == length && s.outboxEmpty()) return done;
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0) return done;
        Result<Woken> woken = waitOn(s.socket.get(), POLLWRNORM, &s.writeWake, timeout, "write " + s.url);
        if (!woken) return done;
        if (woken.value().wake && (s.released.load() || s.writeAborts.load() != abortsAtStart))
            return done;
        if (woken.value().socket & (POLLERR | POLLHUP | POLLNVAL))
            return done > 0 ? Result<std::size_t>(done)
                            : Status::failure(kDeviceGone, "write " + s.url + ": connection ended");
    }
}

void RemotePort::abortWrite() {
    state_->writeAborts.fetch_add(1);
    state_->writeWake.signal();
}

Result<bool> RemotePort::outputDrained() { return state_->drained(); }

void RemotePort::setEventMask(unsigned mask) {
    state_->eventMask.store(mask);
    state_->maskChanges.fetch_add(1);
    state_->waitWake.signal();
}

Result<unsigned> RemotePort::waitEvent() {
    State& s = *state_;
    const std::uint64_t changesAtStart = s.maskChanges.load();
    const unsigned mask = s.eventMask.load();
    if (mask == 0) return Status::failure(kNoEventMask, "waitEvent " + s.url + ": event mask is 0");
    for (;;) {
        if (s.maskChanges.load() != changesAtStart) return 0u;
        if (s.released.load()) return Status::failure(kNotOpen, "waitEvent: device not open");
        s.pull();
        unsigned events = 0;
        int timeout = -1;
        if (mask & kEventTxEmpty) {
            const std::uint64_t taken = s.chunksTaken.load();
            if (taken != s.chunksReportedEmpty.load()) {
                Result<bool> empty = s.drained();
                if (empty && empty.value()) {
                    s.chunksReportedEmpty.store(taken);
                    events |= kEventTxEmpty;
                } else if (empty) {
                    timeout = kDrainRecheckMs;
                }
            }
        }
        bool full = false;
        {
            std::scoped_lock guard(s.inputLock);
            if ((mask & kEventRxChar) && s.inboxSize() > 0) events |= kEventRxChar;
            if (events == 0 && !s.goneReason.empty()) return s.gone("waitEvent");
            full = s.inboxSize() >= kInboxLimit;
        }
        if (events != 0) return events;
        Result<Woken> woken = waitOn(s.socket.get(), full ? 0 : POLLRDNORM, &s.waitWake, timeout,
                                     "waitEvent " + s.url);
        if (!woken) return woken.status();
    }
}

// Gathers the server's answers into `got` (in the order they came) until
// `done` says they are all there (true) or `deadline` passes (false).
Result<bool> RemotePort::State::awaitReplies(
    const std::function<bool(const std::vector<telnet::ComReply>&)>& done,
    std::vector<telnet::ComReply>& got, Clock::time_point deadline) {
    for (;;) {
        pull();
        {
            std::scoped_lock guard(inputLock);
            for (auto& reply : replies) got.push_back(std::move(reply));
            replies.clear();
            if (!goneReason.empty()) return gone("command");
        }
        if (done(got)) return true;
        if (Status flushed = flush(); !flushed) return flushed;
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0 || released.load()) return false;
        Result<Woken> woken = waitOn(socket.get(), POLLRDNORM, &replyWake, std::min(timeout, 50),
                                     "command " + url);
        if (!woken) return woken.status();
    }
}

Result<unsigned> RemotePort::waitModemChange(const std::function<bool()>& released) {
    State& s = *state_;
    if (!s.telnet) return Status::failure(kNoModemLines, s.url + ": a raw TCP port has no modem lines");
    std::uint64_t seen = 0;
    std::optional<std::uint8_t> before;
    {
        std::scoped_lock guard(s.inputLock);
        seen = s.modemNotices;
        before = s.modemState;
    }
    for (;;) {
        if (released() || s.released.load())
            return Status::failure(kNotOpen, "waitModemChange " + s.url + ": released");
        s.pull();
        bool full = false;
        {
            std::scoped_lock guard(s.inputLock);
            if (!s.goneReason.empty()) return s.gone("waitModemChange");
            if (s.modemNotices != seen) {
                seen = s.modemNotices;
                const std::uint8_t now = *s.modemState;
                // The low four bits tell of a change since the last notice,
                // which catches a pulse (a ring) the two states would hide.
                if (!before || ((now ^ *before) & 0xF0) || (now & 0x0F)) break;
            }
            full = s.inboxSize() >= kInboxLimit;
        }
        Result<Woken> woken = waitOn(s.socket.get(), full ? 0 : POLLRDNORM, &s.modemWake, -1,
                                     "waitModemChange " + s.url);
        if (!woken) return woken.status();
    }
    return modemLines();
}

void RemotePort::wakeModemWait() { state_->modemWake.signal(); }

// ser2net says DO COM-PORT-OPTION as soon as the connection is up; a
// Telnet server without it says DONT, and a server that says nothing is no
// Telnet server at all.
Status RemotePort::State::awaitComPort(Clock::time_point deadline) {
    decoder.markOpeningSent();
    queueUnit(telnet::openingNegotiation(), false);
    if (Status flushed = flush(); !flushed) return flushed;
    for (;;) {
        pull();
        {
            std::scoped_lock guard(inputLock);
            if (decoder.comPortAccepted()) return {};
            if (decoder.comPortRefused())
                return Status::failure(kRefused, "open " + url + ": the server has no com-port control");
            if (!goneReason.empty()) return gone("open");
        }
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0)
            return Status::failure(ETIMEDOUT, "open " + url + ": no RFC 2217 answer from the server");
        Result<Woken> woken = waitOn(socket.get(), POLLRDNORM, nullptr, timeout, "open " + url);
        if (!woken) return woken.status();
    }
}

Result<std::unique_ptr<RemotePort>> RemotePort::connect(const RemoteAddress& address) {
    const auto deadline = Clock::now() + kConnectTime;
    auto state = std::make_unique<State>();
    state->address = address;
    state->url = remoteUrl(address);
    state->telnet = address.protocol == RemoteAddress::Protocol::Rfc2217;
    if (Status started = remote_socket::startWinsock(); !started) return started;
    for (Wake* wake : {&state->waitWake, &state->writeWake, &state->replyWake, &state->modemWake}) {
        Result<Wake> made = Wake::make();
        if (!made) return Status::failure(made.status().code(), "open " + state->url + ": " + made.status().message());
        *wake = std::move(made.value());
    }
    Result<remote_socket::UniqueSocket> socket = remote_connect::connectTcp(address.host, address.port, deadline);
    if (!socket) return socket.status();
    state->socket = std::move(socket.value());
    if (state->telnet) {
        if (Status agreed = state->awaitComPort(deadline); !agreed) return agreed;
        state->askModemState(std::min(deadline, Clock::now() + kAnswerTime));
    }
    return std::unique_ptr<RemotePort>(new RemotePort(std::move(state)));
}

}  // namespace platform
