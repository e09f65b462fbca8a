/*
 * Drives a remote serial port over a Linux socket: recv and send on the non-blocking socket, and
 * poll on the socket together with eventfds that other threads signal. pull drains the socket into
 * the inbox under inputLock, appending raw bytes or decoding Telnet in place, and then signals the
 * eventfds of whoever may be waiting. flush sends whole outbox units under outputLock and keeps
 * frontSent for a unit cut short. write, waitEvent, awaitReplies, waitModemChange and awaitComPort
 * are loops that flush or pull, check the shared state, then sleep in poll. connect builds the
 * State in order: eventfds, the TCP connect, and for RFC 2217 the com-port negotiation and the
 * modem-state request, all within kConnectTime.
 */
#include "platform/serial/remote_port.h"
#include "platform/serial/remote_port_state.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <cstring>
#include <mutex>

#include "platform/serial/device_errors_linux.h"
#include "platform/serial/remote_connect_linux.h"
#include "platform/serial/telnet_codec.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

using serial_errors::deviceGone;

// Adds 1 to the eventfd's counter, which leaves it readable for every poll watching it until it is
// drained, so several signals before a wait still wake that wait once.
void signalEventFd(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(eventFd, &one, sizeof one);
}

// Reads the counter back to zero, so the next poll sleeps until a new signal; the eventfds are
// made with EFD_NONBLOCK, so reading one already at zero returns at once.
void drainEventFd(int eventFd) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(eventFd, &count, sizeof count);
}

// Milliseconds left for poll, rounded up so a wait does not end just short of the deadline and
// spin: 2.3 ms left gives 3. A passed deadline gives 0, which callers take as the end, and the
// value is capped at 2^30 so it fits an int.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

// Takes what the socket holds (up to the inbox limit) through the decoder.
void RemotePort::State::pull() {
    // inputLock covers the decoder, inbox, replies, modem state and goneReason for the whole pull,
    // so two threads pulling at once never interleave decoded bytes.
    std::scoped_lock guard(inputLock);
    // Once the connection is gone nothing more is read; bytes already in the inbox stay there for
    // readers.
    if (!goneReason.empty()) return;
    bool grew = false, answered = false;
    const std::uint64_t noticesBefore = modemNotices;
    // One receive buffer per thread, kept off the stack.
    static thread_local std::uint8_t chunk[kReceiveChunk];
    // Reading stops at kInboxLimit and the rest stays in the socket, so TCP flow control slows the
    // server down.
    while (inboxSize() < kInboxLimit) {
        const ssize_t got = ::recv(socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        // recv returning 0 is the peer's orderly shutdown.
        if (got == 0) {
            goneReason = "connection closed by the server";
            break;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            // EAGAIN only means the socket is empty for now; any other error ends the connection,
            // with its text as the reason.
            if (errno != EAGAIN && errno != EWOULDBLOCK) goneReason = std::strerror(errno);
            break;
        }
        // An inbox that has been read to the end starts over at zero before new bytes go in.
        if (inboxStart > 0 && inboxStart == inbox.size()) inbox.clear(), inboxStart = 0;
        const std::size_t before = inbox.size();
        if (!telnet) {
            inbox.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
            grew = true;
            continue;
        }
        telnet::Decoded decoded;
        // `before` lets grew tell whether this chunk held data or only Telnet commands.
        decoded.data.swap(inbox);  // decoded straight onto the inbox, no copy
        decoder.feed(chunk, static_cast<std::size_t>(got), decoded);
        inbox.swap(decoded.data);
        grew = grew || inbox.size() > before;
        answered = answered || !decoded.replies.empty();
        // Replies, modem notices, decoder faults and the decoder's own answers are handed on here,
        // still under inputLock.
        takeDecoded(decoded);
        if (!goneReason.empty()) break;
    }
    // Bytes a released write left behind go out with the next look at the socket.
    if (Status flushed = flush(); !flushed && goneReason.empty()) goneReason = flushed.message();
    // A gone connection wakes all three waits, so each waiter finds goneReason set rather than
    // sleeping on.
    if (grew || !goneReason.empty()) signalEventFd(waitWake.get());
    if (answered || !goneReason.empty()) signalEventFd(replyWake.get());
    if (modemNotices != noticesBefore || !goneReason.empty()) signalEventFd(modemWake.get());
}

// Sends what the socket takes now, never waiting.
Status RemotePort::State::flush() {
    // pull calls flush while it holds inputLock, so the lock order is inputLock, then outputLock.
    std::scoped_lock guard(outputLock);
    while (!outbox.empty()) {
        const std::string& bytes = outbox.front().bytes;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back as an
        // errno instead.
        const ssize_t sent = ::send(socket.get(), bytes.data() + frontSent, bytes.size() - frontSent,
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
            return deviceGone("write " + url, errno);
        }
        frontSent += static_cast<std::size_t>(sent);
        // A unit sent in part stays at the front, with frontSent marking how far it got, so the
        // next flush resumes inside it and no other unit is sent in between.
        if (frontSent < bytes.size()) return {};
        outbox.pop_front();
        frontSent = 0;
    }
    return {};
}

// Everything written has left us and been acknowledged by the peer's stack.
Result<bool> RemotePort::State::drained() {
    if (Status flushed = flush(); !flushed) return flushed;
    if (!outboxEmpty()) return false;
    int unsent = 0;
    // SIOCOUTQ counts the bytes in the send queue that the peer has not yet acknowledged; 0 means
    // it has acknowledged all of them.
    if (::ioctl(socket.get(), SIOCOUTQ, &unsent) != 0) return Status::fromErrno("output queue " + url);
    return unsent == 0;
}

RemotePort::RemotePort(std::unique_ptr<State> state) : state_(std::move(state)) {}

RemotePort::~RemotePort() = default;

void RemotePort::release() {
    State& s = *state_;
    // released is set before the signals, so every waiter that wakes finds it set.
    s.released.store(true);
    signalEventFd(s.waitWake.get());
    signalEventFd(s.writeWake.get());
    signalEventFd(s.replyWake.get());
    signalEventFd(s.modemWake.get());
}

Result<std::size_t> RemotePort::write(const void* data, std::size_t length) {
    State& s = *state_;
    const std::uint64_t abortsAtStart = s.writeAborts.load();
    // The time allowed grows with the length, kWriteTimePerByte for each byte.
    const auto deadline = Clock::now() + kWriteTimePerByte * length;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    for (;;) {
        // A new unit of at most kDataUnit bytes is queued only once every earlier unit, data or
        // command, has left. At most one chunk of this write is therefore waiting to be dropped by
        // purge or cut short by abortWrite.
        if (done < length && s.outboxEmpty()) {
            const std::size_t n = std::min(kDataUnit, length - done);
            s.queueUnit(s.telnet ? telnet::escapeData(bytes + done, n)
                                 : std::string(reinterpret_cast<const char*>(bytes + done), n),
                        true);
            done += n;
            // chunksTaken lets waitEvent report TxEmpty once per batch of writes; waitWake makes a
            // waitEvent that is already sleeping without a timeout look again.
            s.chunksTaken.fetch_add(1);
            signalEventFd(s.waitWake.get());
        }
        Status flushed = s.flush();
        // done counts bytes queued, not bytes sent; once some bytes have been queued, a send
        // failure returns that count instead of the error.
        if (!flushed) return done > 0 ? Result<std::size_t>(done) : flushed;
        if (done == length && s.outboxEmpty()) return done;
        pollfd fds[2] = {{s.socket.get(), POLLOUT, 0}, {s.writeWake.get(), POLLIN, 0}};
        const int timeout = millisecondsUntil(deadline);
        // At the deadline the count so far is returned, possibly 0; a unit still in the outbox
        // goes out with a later flush.
        if (timeout == 0) return done;
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return done;
        if (fds[1].revents & POLLIN) {
            drainEventFd(s.writeWake.get());
            // writeWake is shared by release and abortWrite. Comparing writeAborts with its value
            // at the start tells an abort made during this write from an earlier one, whose
            // leftover signal only makes the loop go round again.
            if (s.released.load() || s.writeAborts.load() != abortsAtStart) return done;
        }
        // POLLERR or POLLHUP on the socket ends the write; bytes already queued are still reported
        // as written.
        if (fds[0].revents & (POLLERR | POLLHUP))
            return done > 0 ? Result<std::size_t>(done) : deviceGone("write " + s.url);
    }
}

void RemotePort::abortWrite() {
    state_->writeAborts.fetch_add(1);
    signalEventFd(state_->writeWake.get());
}

Result<bool> RemotePort::outputDrained() { return state_->drained(); }

void RemotePort::setEventMask(unsigned mask) {
    state_->eventMask.store(mask);
    // maskChanges lets a waitEvent that is already running see that its mask is stale and return
    // 0.
    state_->maskChanges.fetch_add(1);
    signalEventFd(state_->waitWake.get());
}

Result<unsigned> RemotePort::waitEvent() {
    State& s = *state_;
    const std::uint64_t changesAtStart = s.maskChanges.load();
    const unsigned mask = s.eventMask.load();
    // A zero mask could never report anything, so it fails at once.
    if (mask == 0) return Status::failure(kNoEventMask, "waitEvent " + s.url + ": event mask is 0");
    for (;;) {
        if (s.maskChanges.load() != changesAtStart) return 0u;
        if (s.released.load()) return Status::failure(kNotOpen, "waitEvent: device not open");
        s.pull();
        unsigned events = 0;
        // -1 waits without limit. It becomes kDrainRecheckMs while output is still in flight,
        // because nothing wakes poll when the peer acknowledges bytes.
        int timeout = -1;
        if (mask & kEventTxEmpty) {
            const std::uint64_t taken = s.chunksTaken.load();
            // TxEmpty fires once for each change of chunksTaken. Storing the count as reported
            // keeps the next wait from firing again until another unit has been written.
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
        {
            std::scoped_lock guard(s.inputLock);
            if ((mask & kEventRxChar) && s.inboxSize() > 0) events |= kEventRxChar;
            // Events already found are returned before a gone error, so a reader still gets the
            // bytes that came before the end.
            if (events == 0 && !s.goneReason.empty()) return s.gone("waitEvent");
        }
        if (events != 0) return events;
        // A full inbox is left for the reader; the socket is watched again
        // once it has been read.
        const bool full = [&] {
            std::scoped_lock guard(s.inputLock);
            return s.inboxSize() >= kInboxLimit;
        }();
        // With events 0 the socket can still report errors but not data, so a full inbox does not
        // make poll return at once over and over.
        pollfd fds[2] = {{s.socket.get(), static_cast<short>(full ? 0 : POLLIN), 0},
                         {s.waitWake.get(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return Status::fromErrno("waitEvent");
        if (fds[1].revents & POLLIN) drainEventFd(s.waitWake.get());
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
            // The replies are moved out under inputLock, so each reply is seen by one caller only.
            for (auto& reply : replies) got.push_back(std::move(reply));
            replies.clear();
            if (!goneReason.empty()) return gone("command");
        }
        if (done(got)) return true;
        if (Status flushed = flush(); !flushed) return flushed;
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0 || released.load()) return false;
        pollfd fds[2] = {{socket.get(), POLLIN, 0}, {replyWake.get(), POLLIN, 0}};
        // The wait is capped at 50 ms, so done and released are checked again at least that often.
        if (::poll(fds, 2, std::min(timeout, 50)) < 0 && errno != EINTR)
            return Status::fromErrno("command " + url);
        if (fds[1].revents & POLLIN) drainEventFd(replyWake.get());
    }
}

Result<unsigned> RemotePort::waitModemChange(const std::function<bool()>& released) {
    State& s = *state_;
    // No modem lines go over a raw TCP port, so no notice could ever end this wait.
    if (!s.telnet) return Status::failure(kNoModemLines, s.url + ": a raw TCP port has no modem lines");
    std::uint64_t seen = 0;
    std::optional<std::uint8_t> before;
    {
        std::scoped_lock guard(s.inputLock);
        // The notice count and the state at entry are the baseline; only notices after it count.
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
                // modemState is set every time modemNotices grows, so it holds a value here.
                const std::uint8_t now = *s.modemState;
                // The low four bits tell of a change since the last notice,
                // which catches a pulse (a ring) the two states would hide.
                if (!before || ((now ^ *before) & 0xF0) || (now & 0x0F)) break;
            }
            full = s.inboxSize() >= kInboxLimit;
        }
        pollfd fds[2] = {{s.socket.get(), static_cast<short>(full ? 0 : POLLIN), 0},
                         {s.modemWake.get(), POLLIN, 0}};
        // No timeout: only a notice, a gone connection, wakeModemWait or release ends this wait.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return Status::fromErrno("waitModemChange");
        if (fds[1].revents & POLLIN) drainEventFd(s.modemWake.get());
    }
    return modemLines();
}

void RemotePort::wakeModemWait() { signalEventFd(state_->modemWake.get()); }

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
        pollfd fds[1] = {{socket.get(), POLLIN, 0}};
        // The wait has no wake descriptor, so only the socket or the deadline ends it during
        // connect.
        if (::poll(fds, 1, timeout) < 0 && errno != EINTR) return Status::fromErrno("open " + url);
    }
}

Result<std::unique_ptr<RemotePort>> RemotePort::connect(const RemoteAddress& address) {
    const auto deadline = Clock::now() + kConnectTime;
    auto state = std::make_unique<State>();
    state->address = address;
    state->url = remoteUrl(address);
    state->telnet = address.protocol == RemoteAddress::Protocol::Rfc2217;
    // EFD_CLOEXEC keeps the descriptors out of child processes. The loop runs in order, and a
    // failure on one returns before the next is made.
    for (UniqueFd* fd : {&state->waitWake, &state->writeWake, &state->replyWake, &state->modemWake}) {
        fd->reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!fd->valid()) return Status::fromErrno("open " + state->url + ": eventfd");
    }
    Result<UniqueFd> socket = remote_connect::connectTcp(address.host, address.port, deadline);
    if (!socket) return socket.status();
    state->socket = std::move(socket.value());
    if (state->telnet) {
        // A failed negotiation returns before any RemotePort exists; the State and its descriptors
        // go with the unique_ptr.
        if (Status agreed = state->awaitComPort(deadline); !agreed) return agreed;
        // The modem-state wait gets at most kAnswerTime and never runs past the connect deadline.
        // Its result is not checked, so a server that stays silent leaves the lines unknown and
        // the port still opens.
        state->askModemState(std::min(deadline, Clock::now() + kAnswerTime));
    }
    return std::unique_ptr<RemotePort>(new RemotePort(std::move(state)));
}

}  // namespace platform
