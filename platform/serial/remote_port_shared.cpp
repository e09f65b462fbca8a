/*
 * Implements RemotePort on top of the remote_socket layer: receiveNow and sendNow move bytes,
 * waitOn sleeps on the socket and one RemoteWake, and allAcknowledged answers drain checks. pull
 * decodes input into the inbox under inputLock and wakes waiters through the RemoteWakes; flush
 * sends whole outbox units under outputLock. Command exchanges (line settings, SET-CONTROL, purge,
 * modem-state request) are serialized by commandLock, and awaitReplies matches them to the
 * server's replies. configure sends the four line commands, checks the answers, then flow control,
 * and sends the previous settings again when the server refuses. read, queued, purge and
 * modemLines work on the inbox and modem state that pull fills.
 */
#include "platform/serial/remote_port_state.h"

#include <cerrno>

#ifdef _WIN32
#include "platform/serial/remote_connect_win32.h"
#else
#include "platform/serial/remote_connect_linux.h"
#endif

namespace platform {

namespace {

using remote_socket::Interest;
using remote_socket::waitOn;
using remote_socket::Woken;

// For example, 0.4 ms left gives 1, so the wait still sleeps, while a passed deadline gives 0.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

// pull calls this with inputLock held. Replies are kept for awaitReplies, each modem notice bumps
// the count that waitModemChange watches, a decoder fault ends the connection, and the decoder's
// protocol answers go out at once as a command unit.
void RemotePort::State::takeDecoded(telnet::Decoded& decoded) {
    for (auto& reply : decoded.replies) replies.push_back(std::move(reply));
    if (decoded.modemState) {
        modemState = decoded.modemState;
        ++modemNotices;
    }
    if (!decoded.fault.empty()) goneReason = "the server's stream is broken: " + decoded.fault;
    if (!decoded.answers.empty()) {
        // The answers are queued as a non-data unit, so purge never drops them.
        queueUnit(std::move(decoded.answers), false);
        flush();
    }
}

// `data` marks the units that purge may drop; command units always stay.
void RemotePort::State::queueUnit(std::string bytes, bool data) {
    std::scoped_lock guard(outputLock);
    outbox.push_back({std::move(bytes), data});
}

bool RemotePort::State::outboxEmpty() {
    std::scoped_lock guard(outputLock);
    return outbox.empty();
}

std::optional<std::uint8_t> RemotePort::modemState() const {
    std::scoped_lock guard(state_->inputLock);
    return state_->modemState;
}

LineSettings RemotePort::currentSettings() const {
    std::scoped_lock guard(state_->settingsLock);
    return state_->settings;
}

Result<std::uint32_t> RemotePort::queued() {
    State& s = *state_;
    // The pull comes first, so the count includes what the socket already holds, up to
    // kInboxLimit.
    s.pull();
    std::scoped_lock guard(s.inputLock);
    // Gone is reported only once the inbox is empty, so queued bytes are still counted.
    if (s.inboxSize() == 0 && !s.goneReason.empty()) return s.gone("queued");
    return static_cast<std::uint32_t>(s.inboxSize());
}

Result<std::size_t> RemotePort::read(void* buffer, std::size_t capacity) {
    State& s = *state_;
    // A reader that was told of bytes finds them in the inbox; the socket is
    // asked only when it is empty, which saves a system call a read.
    if (std::unique_lock guard(s.inputLock); s.inboxSize() == 0) {
        // The lock is dropped before pull, which takes inputLock itself; std::mutex is not
        // recursive.
        guard.unlock();
        s.pull();
    }
    std::scoped_lock guard(s.inputLock);
    if (s.inboxSize() == 0 && !s.goneReason.empty()) return s.gone("read");
    // The read returns what is there, up to capacity: capacity 100 with 40 bytes in the inbox
    // returns 40 and leaves the inbox empty.
    const std::size_t n = std::min(capacity, s.inboxSize());
    std::copy_n(s.inbox.data() + s.inboxStart, n, static_cast<char*>(buffer));
    s.inboxStart += n;
    // A reader that always leaves some bytes behind must not make the
    // inbox grow for ever.
    if (s.inboxStart == s.inbox.size()) {
        s.inbox.clear();
        s.inboxStart = 0;
    } else if (s.inboxStart >= kReceiveChunk) {
        // Bytes already read are erased only after at least kReceiveChunk of them have gathered,
        // so each erase is paid for by a chunk's worth of reads.
        s.inbox.erase(0, s.inboxStart);
        s.inboxStart = 0;
    }
    return n;
}

// Waits until the server has answered each of the four line commands or
// kAnswerTime has passed.
Status RemotePort::State::awaitAnswers(const LineSettings& asked, std::vector<telnet::ComReply>& got) {
    // Each command that lineCommands makes for the settings needs at least one reply with its
    // code. Only the presence of the replies is checked here; configure compares their values.
    auto answeredAll = [&](const std::vector<telnet::ComReply>& so) {
        for (const auto& command : telnet::lineCommands(asked))
            if (std::none_of(so.begin(), so.end(),
                             [&](const telnet::ComReply& r) { return r.code == command.code; }))
                return false;
        return true;
    };
    Result<bool> answered = awaitReplies(answeredAll, got, Clock::now() + kAnswerTime);
    if (!answered) return answered.status();
    // Silence until kAnswerTime is a refusal, which makes configure send the previous settings
    // back.
    if (!answered.value())
        return Status::failure(kRefused, "line setting refused: no answer from the server " + url);
    return {};
}

// Sends one SET-CONTROL; the value the server answers, or nullopt when it
// said nothing within `wait`.
Result<std::optional<std::uint8_t>> RemotePort::State::control(std::uint8_t value,
                                                               Clock::duration wait) {
    {
        std::scoped_lock guard(inputLock);
        replies.clear();  // late answers of an earlier command
    }
    queueUnit(telnet::comCommand(telnet::kSetControl, {value}), false);
    if (Status flushed = flush(); !flushed) return flushed;
    // A SET-CONTROL reply that carries no value byte does not count as an answer.
    auto isControl = [](const telnet::ComReply& r) { return r.code == telnet::kSetControl && !r.value.empty(); };
    std::vector<telnet::ComReply> got;
    Result<bool> answered = awaitReplies(
        [&](const std::vector<telnet::ComReply>& so) { return std::any_of(so.begin(), so.end(), isControl); },
        got, Clock::now() + wait);
    if (!answered) return answered.status();
    // nullopt stands for silence, which callers treat differently from an answer.
    if (!answered.value()) return std::optional<std::uint8_t>();
    // The first SET-CONTROL reply with a value decides; any later ones in got are ignored.
    return std::optional<std::uint8_t>(std::find_if(got.begin(), got.end(), isControl)->value.front());
}

Status RemotePort::State::sendFlow(FlowControl flow) {
    const std::uint8_t asked = flow == FlowControl::RtsCts    ? telnet::kFlowHardware
                               : flow == FlowControl::XonXoff ? telnet::kFlowXonXoff
                                                              : telnet::kFlowNone;
    Result<std::optional<std::uint8_t>> answer = control(asked);
    // On silence the server is asked back with kFlowRequest, and that answer, or a second silence,
    // decides.
    if (answer && !answer.value()) answer = control(telnet::kFlowRequest);
    if (!answer) return answer.status();
    const std::optional<std::uint8_t> taken = answer.value();
    // Only the three flow values speak of flow control; a server that
    // answers something else (or nothing) is taken at its word as asked.
    const bool flowAnswer = taken && *taken >= telnet::kFlowNone && *taken <= telnet::kFlowHardware;
    if (flowAnswer && *taken != asked)
        return Status::failure(kRefused, "flow control refused by the server " + url);
    return {};
}

Status RemotePort::State::sendLine(const LineSettings& wanted, std::vector<telnet::ComReply>& got) {
    {
        std::scoped_lock guard(inputLock);
        replies.clear();  // late answers of an earlier setting
    }
    std::string commands;
    for (const auto& command : telnet::lineCommands(wanted))
        commands += telnet::comCommand(command.code, command.value);
    // All the line commands go as one unit, so they leave back to back with nothing queued between
    // them.
    queueUnit(std::move(commands), false);
    if (Status flushed = flush(); !flushed) return flushed;
    return awaitAnswers(wanted, got);
}

Status RemotePort::configure(const LineSettings& wanted) {
    State& s = *state_;
    // Settings no UART could have are refused before anything is sent, even on a raw port.
    if (Status supported = checkLineSupported(wanted); !supported) return supported;
    // A raw TCP port only records the settings and sends nothing.
    if (!s.telnet) {
        std::scoped_lock guard(s.settingsLock);
        s.settings = wanted;
        return {};
    }
    // commandLock keeps to one exchange at a time, because each exchange clears replies and takes
    // whatever replies come.
    std::scoped_lock command(s.commandLock);
    const LineSettings previous = currentSettings();
    std::vector<telnet::ComReply> got;
    Status sent = s.sendLine(wanted, got);
    if (sent.ok()) sent = telnet::compareAnswered(wanted, telnet::lineFromReplies(wanted, got));
    // Flow control is sent only when it differs from what the server last took. serverFlow is
    // reset first, so an exchange that fails leaves it unknown, and the next configure sends flow
    // control again.
    const bool flowSent = sent.ok() && s.serverFlow != wanted.flow;
    if (flowSent) {
        s.serverFlow.reset();
        sent = s.sendFlow(wanted.flow);
        if (sent.ok()) s.serverFlow = wanted.flow;
    }
    if (sent.ok()) {
        std::scoped_lock guard(s.settingsLock);
        s.settings = wanted;
        return {};
    }
    if (sent.code() == kRefused) {
        // Part of the setting may have been taken: the line goes back to
        // the one the port had, as a driver leaves a refused setting.
        std::vector<telnet::ComReply> ignored;
        // The rollback's own result is ignored; the caller gets the first failure either way.
        s.sendLine(previous, ignored);
        // Flow control goes back only if it was sent this time. serverFlow is set again only when
        // the server takes the previous value.
        if (flowSent && s.sendFlow(previous.flow).ok()) s.serverFlow = previous.flow;
    }
    // Failures other than a refusal, such as a lost connection, skip the rollback; the message
    // gains the port's url.
    return Status::failure(sent.code(), s.url + ": " + sent.message());
}

Status RemotePort::purge(bool input, bool output) {
    State& s = *state_;
    if (output) {
        std::scoped_lock guard(s.outputLock);
        // A unit that has started to leave must leave whole; the other data goes.
        std::deque<Unit> kept;
        // For example, an outbox of [data A half sent, command B, data C] keeps A and B, and C
        // goes.
        for (std::size_t i = 0; i < s.outbox.size(); ++i)
            if (!s.outbox[i].data || (i == 0 && s.frontSent > 0)) kept.push_back(std::move(s.outbox[i]));
        s.outbox = std::move(kept);
    }
    if (input) {
        // The pull comes first, so what the socket already holds is dropped too, up to
        // kInboxLimit.
        s.pull();
        std::scoped_lock guard(s.inputLock);
        s.inbox.clear();
        s.inboxStart = 0;
    }
    if (!s.telnet) return {};
    const auto command = telnet::purgeCommand(input, output);
    // When purgeCommand gives nothing, nothing goes to the server.
    if (!command) return {};
    s.queueUnit(telnet::comCommand(command->code, command->value), false);
    return s.flush();
}

Status RemotePort::setOutputLines(unsigned lines, bool raised) {
    State& s = *state_;
    // Under RTS/CTS the flow control drives RTS, so setting RTS is refused, on a raw port as well.
    if ((lines & kLineRts) && currentSettings().flow == FlowControl::RtsCts)
        return Status::failure(kRefused, s.url + ": RTS is driven by RTS/CTS flow control");
    if (!s.telnet) return {};
    std::scoped_lock command(s.commandLock);
    // DTR is handled before RTS. If DTR is taken and RTS then fails, outputLines still records the
    // new DTR state.
    for (const unsigned line : {kLineDtr, kLineRts}) {
        if (!(lines & line)) continue;
        const std::uint8_t asked = line == kLineDtr ? (raised ? telnet::kDtrOn : telnet::kDtrOff)
                                                    : (raised ? telnet::kRtsOn : telnet::kRtsOff);
        Result<std::optional<std::uint8_t>> answer = s.control(asked, kLineAnswerTime);
        if (!answer) return answer.status();
        // Silence counts as taken; only an answer naming a different state is a refusal.
        if (answer.value() && *answer.value() != asked)
            return Status::failure(kRefused, s.url + ": the server did not take " +
                                                 (line == kLineDtr ? "DTR" : "RTS"));
        std::scoped_lock guard(s.settingsLock);
        // outputLines is what modemLines reports for DTR and RTS, since the server's notices carry
        // only input lines.
        s.outputLines = raised ? (s.outputLines | line) : (s.outputLines & ~line);
    }
    return {};
}

Result<unsigned> RemotePort::modemLines() const {
    const State& s = *state_;
    std::optional<std::uint8_t> notified;
    {
        std::scoped_lock guard(s.inputLock);
        // A raw port never gets modemState, so it ends in kNoModemLines unless the connection is
        // gone.
        if (s.telnet && s.modemState.has_value()) notified = s.modemState;
        // A gone connection wins even over a known state.
        if (!s.goneReason.empty()) return s.gone("modemLines");
    }
    if (!notified)
        return Status::failure(kNoModemLines, s.url + ": the server has not told its modem lines");
    unsigned lines = 0;
    // The server's modem bits are mapped one by one onto this layer's line bits.
    if (*notified & telnet::kModemCts) lines |= kLineCts;
    if (*notified & telnet::kModemDsr) lines |= kLineDsr;
    if (*notified & telnet::kModemDcd) lines |= kLineDcd;
    if (*notified & telnet::kModemRing) lines |= kLineRi;
    std::scoped_lock guard(s.settingsLock);
    // For example, a notice with CTS while DTR was raised gives kLineCts | kLineDtr.
    return lines | s.outputLines;
}

Status RemotePort::setBreak(bool on) {
    State& s = *state_;
    if (!s.telnet) return {};
    std::scoped_lock command(s.commandLock);
    // Only a failed exchange is an error; silence passes, and so does any answer.
    Result<std::optional<std::uint8_t>> answer = s.control(on ? telnet::kBreakOn : telnet::kBreakOff);
    return answer ? Status{} : answer.status();
}

// Asks the server to notify every modem line and waits (until `deadline`)
// for its first notice, so the lines are known once the port is open.
void RemotePort::State::askModemState(Clock::time_point deadline) {
    queueUnit(telnet::comCommand(telnet::kSetModemStateMask, {0xFF}), false);
    // A send failure leaves the lines unknown, and connect goes on without them.
    if (!flush()) return;
    std::vector<telnet::ComReply> ignored;
    // The wait stops at the first notice or at the server's reply to the mask command, whichever
    // comes first; the replies themselves are not needed.
    awaitReplies(
        [&](const std::vector<telnet::ComReply>& so) {
            // awaitReplies calls this predicate after releasing inputLock, so it takes the lock
            // itself to read modemState.
            std::scoped_lock guard(inputLock);
            return modemState.has_value() ||
                   std::any_of(so.begin(), so.end(), [](const telnet::ComReply& r) {
                       return r.code == telnet::kSetModemStateMask;
                   });
        },
        ignored, deadline);
}

// Takes what the socket holds (up to the inbox limit) through the decoder.
void RemotePort::State::pull() {
    std::scoped_lock guard(inputLock);
    if (!goneReason.empty()) return;
    bool grew = false, answered = false;
    const std::uint64_t noticesBefore = modemNotices;
    static thread_local std::uint8_t chunk[kReceiveChunk];
    while (inboxSize() < kInboxLimit) {
        // receiveNow gives an error, nullopt when nothing is waiting, or the count received, where
        // 0 is an orderly close by the server.
        Result<std::optional<std::size_t>> received = remote_socket::receiveNow(socket, chunk, sizeof chunk);
        if (!received) {
            goneReason = received.status().message();
            break;
        }
        if (!received.value()) break;
        const std::size_t got = *received.value();
        if (got == 0) {
            goneReason = "connection closed by the server";
            break;
        }
        // An inbox that has been read to the end is reset before new bytes are added.
        if (inboxStart > 0 && inboxStart == inbox.size()) inbox.clear(), inboxStart = 0;
        const std::size_t before = inbox.size();
        if (!telnet) {
            inbox.append(reinterpret_cast<const char*>(chunk), got);
            grew = true;
            continue;
        }
        telnet::Decoded decoded;
        // The decoder appends onto decoded.data; swapping the inbox in and back out lets it decode
        // straight onto the inbox.
        decoded.data.swap(inbox);  // decoded straight onto the inbox, no copy
        decoder.feed(chunk, got, decoded);
        inbox.swap(decoded.data);
        grew = grew || inbox.size() > before;
        answered = answered || !decoded.replies.empty();
        takeDecoded(decoded);
        if (!goneReason.empty()) break;
    }
    // Bytes a released write left behind go out with the next look at the socket.
    if (Status flushed = flush(); !flushed && goneReason.empty()) goneReason = flushed.message();
    // A gone connection signals every wake, so each blocked call finds goneReason set.
    if (grew || !goneReason.empty()) waitWake.signal();
    if (answered || !goneReason.empty()) replyWake.signal();
    if (modemNotices != noticesBefore || !goneReason.empty()) modemWake.signal();
}

// Sends what the socket takes now, never waiting.
Status RemotePort::State::flush() {
    std::scoped_lock guard(outputLock);
    while (!outbox.empty()) {
        const std::string& bytes = outbox.front().bytes;
        // nullopt means the socket takes nothing now; the unit stays where it is, with frontSent
        // unchanged.
        Result<std::optional<std::size_t>> sent =
            remote_socket::sendNow(socket, bytes.data() + frontSent, bytes.size() - frontSent, url);
        if (!sent) return sent.status();
        if (!sent.value()) return {};
        frontSent += *sent.value();
        // A unit sent in part stays at the front, so nothing else is sent inside it.
        if (frontSent < bytes.size()) return {};
        outbox.pop_front();
        frontSent = 0;
    }
    return {};
}

// Everything written has left us and, where the system tells, been
// acknowledged by the peer's stack.
Result<bool> RemotePort::State::drained() {
    if (Status flushed = flush(); !flushed) return flushed;
    if (!outboxEmpty()) return false;
    return remote_socket::allAcknowledged(socket, url);
}

RemotePort::RemotePort(std::unique_ptr<State> state) : state_(std::move(state)) {}

RemotePort::~RemotePort() = default;

void RemotePort::release() {
    State& s = *state_;
    // released is set before the wakes fire, so every waiter that wakes sees it.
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
        // The next chunk of at most kDataUnit bytes is queued only when the outbox is empty, so
        // purge or abortWrite never faces more than one chunk of this write.
        if (done < length && s.outboxEmpty()) {
            const std::size_t n = std::min(kDataUnit, length - done);
            s.queueUnit(s.telnet ? telnet::escapeData(bytes + done, n)
                                 : std::string(reinterpret_cast<const char*>(bytes + done), n),
                        true);
            done += n;
            s.chunksTaken.fetch_add(1);
            // The waitWake signal makes a sleeping waitEvent look at chunksTaken again for
            // TxEmpty.
            s.waitWake.signal();
        }
        Status flushed = s.flush();
        if (!flushed) return done > 0 ? Result<std::size_t>(done) : flushed;
        if (done == length && s.outboxEmpty()) return done;
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0) return done;
        // The wait covers writability of the socket and writeWake together. As used here, wake
        // tells that writeWake fired and ended that the connection closed or failed.
        Result<Woken> woken = waitOn(s.socket, Interest::Writable, &s.writeWake, timeout, "write " + s.url);
        // A failed wait returns the count queued so far, even 0, and not an error.
        if (!woken) return done;
        // An abort is taken only when writeAborts moved since this write began; a leftover signal
        // from an earlier abort just goes round the loop again.
        if (woken.value().wake && (s.released.load() || s.writeAborts.load() != abortsAtStart))
            return done;
        if (woken.value().ended)
            return done > 0 ? Result<std::size_t>(done) : remote_socket::connectionEnded("write " + s.url);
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
        // A changed mask ends the wait with no events, so the caller can wait again with the new
        // mask.
        if (s.maskChanges.load() != changesAtStart) return 0u;
        if (s.released.load()) return Status::failure(kNotOpen, "waitEvent: device not open");
        s.pull();
        unsigned events = 0;
        int timeout = -1;
        if (mask & kEventTxEmpty) {
            const std::uint64_t taken = s.chunksTaken.load();
            if (taken != s.chunksReportedEmpty.load()) {
                Result<bool> empty = s.drained();
                // TxEmpty fires once for each change of chunksTaken, which is stored as reported.
                if (empty && empty.value()) {
                    s.chunksReportedEmpty.store(taken);
                    events |= kEventTxEmpty;
                } else if (empty) {
                    // Bytes still in flight give no socket event, so the wait rechecks after
                    // kDrainRecheckMs.
                    timeout = kDrainRecheckMs;
                }
            }
        }
        bool full = false;
        {
            std::scoped_lock guard(s.inputLock);
            if ((mask & kEventRxChar) && s.inboxSize() > 0) events |= kEventRxChar;
            // Events found are returned before a gone error, so the last bytes received are still
            // reported.
            if (events == 0 && !s.goneReason.empty()) return s.gone("waitEvent");
            full = s.inboxSize() >= kInboxLimit;
        }
        if (events != 0) return events;
        // A full inbox is left for the reader; the socket is watched again
        // once it has been read.
        Result<Woken> woken = waitOn(s.socket, full ? Interest::None : Interest::Readable, &s.waitWake,
                                     timeout, "waitEvent " + s.url);
        // Unlike in write, a failed wait here is an error for the caller.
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
            // The replies are moved out under inputLock, so each reply reaches one caller only.
            for (auto& reply : replies) got.push_back(std::move(reply));
            replies.clear();
            if (!goneReason.empty()) return gone("command");
        }
        if (done(got)) return true;
        if (Status flushed = flush(); !flushed) return flushed;
        const int timeout = millisecondsUntil(deadline);
        // released ends the wait as if the deadline had passed, so callers see no answer rather
        // than an error.
        if (timeout == 0 || released.load()) return false;
        // The 50 ms cap makes done and released get checked again at least that often.
        Result<Woken> woken = waitOn(socket, Interest::Readable, &replyWake, std::min(timeout, 50),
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
        // Both the caller's flag and release end the wait; wakeModemWait only wakes the loop, so
        // it can check the flag.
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
        // No timeout: a notice, a gone connection, wakeModemWait or release ends this wait.
        Result<Woken> woken = waitOn(s.socket, full ? Interest::None : Interest::Readable, &s.modemWake, -1,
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
        // No wake object is given, so only the socket or the deadline ends this wait while connect
        // runs.
        Result<Woken> woken = waitOn(socket, Interest::Readable, nullptr, timeout, "open " + url);
        if (!woken) return woken.status();
    }
}

Result<std::unique_ptr<RemotePort>> RemotePort::connect(const RemoteAddress& address) {
    const auto deadline = Clock::now() + kConnectTime;
    auto state = std::make_unique<State>();
    state->address = address;
    state->url = remoteUrl(address);
    state->telnet = address.protocol == RemoteAddress::Protocol::Rfc2217;
    // The socket layer is started before the wakes are made and before connectTcp resolves the
    // name, which on Windows needs Winsock started.
    if (Status started = remote_socket::startSockets(); !started) return started;
    for (RemoteWake* wake : {&state->waitWake, &state->writeWake, &state->replyWake, &state->modemWake}) {
        Result<RemoteWake> made = RemoteWake::make();
        // The wake's error keeps its code, and its message gains the port's url.
        if (!made) return Status::failure(made.status().code(), "open " + state->url + ": " + made.status().message());
        *wake = std::move(made.value());
    }
    Result<RemoteSocket> socket = remote_connect::connectTcp(address.host, address.port, deadline);
    if (!socket) return socket.status();
    state->socket = std::move(socket.value());
    if (state->telnet) {
        // A failed negotiation returns before any RemotePort exists; the State goes with its
        // unique_ptr.
        if (Status agreed = state->awaitComPort(deadline); !agreed) return agreed;
        // The modem-state request gets at most kAnswerTime within the connect deadline; silence
        // leaves the lines unknown and the port still opens.
        state->askModemState(std::min(deadline, Clock::now() + kAnswerTime));
    }
    return std::unique_ptr<RemotePort>(new RemotePort(std::move(state)));
}

}  // namespace platform
