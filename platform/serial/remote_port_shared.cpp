#include "platform/serial/remote_port_state.h"

namespace platform {

void RemotePort::State::takeDecoded(telnet::Decoded& decoded) {
    for (auto& reply : decoded.replies) replies.push_back(std::move(reply));
    if (decoded.modemState) {
        modemState = decoded.modemState;
        ++modemNotices;
    }
    if (!decoded.fault.empty()) goneReason = "the server's stream is broken: " + decoded.fault;
    if (!decoded.answers.empty()) {
        queueUnit(std::move(decoded.answers), false);
        flush();
    }
}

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
    s.pull();
    std::scoped_lock guard(s.inputLock);
    if (s.inboxSize() == 0 && !s.goneReason.empty()) return s.gone("queued");
    return static_cast<std::uint32_t>(s.inboxSize());
}

Result<std::size_t> RemotePort::read(void* buffer, std::size_t capacity) {
    State& s = *state_;
    // A reader that was told of bytes finds them in the inbox; the socket is
    // asked only when it is empty, which saves a system call a read.
    if (std::unique_lock guard(s.inputLock); s.inboxSize() == 0) {
        guard.unlock();
        s.pull();
    }
    std::scoped_lock guard(s.inputLock);
    if (s.inboxSize() == 0 && !s.goneReason.empty()) return s.gone("read");
    const std::size_t n = std::min(capacity, s.inboxSize());
    std::copy_n(s.inbox.data() + s.inboxStart, n, static_cast<char*>(buffer));
    s.inboxStart += n;
    // A reader that always leaves some bytes behind must not make the
    // inbox grow for ever.
    if (s.inboxStart == s.inbox.size()) {
        s.inbox.clear();
        s.inboxStart = 0;
    } else if (s.inboxStart >= kReceiveChunk) {
        s.inbox.erase(0, s.inboxStart);
        s.inboxStart = 0;
    }
    return n;
}

// Waits until the server has answered each of the four line commands or
// kAnswerTime has passed.
Status RemotePort::State::awaitAnswers(const LineSettings& asked, std::vector<telnet::ComReply>& got) {
    auto answeredAll = [&](const std::vector<telnet::ComReply>& so) {
        for (const auto& command : telnet::lineCommands(asked))
            if (std::none_of(so.begin(), so.end(),
                             [&](const telnet::ComReply& r) { return r.code == command.code; }))
                return false;
        return true;
    };
    Result<bool> answered = awaitReplies(answeredAll, got, Clock::now() + kAnswerTime);
    if (!answered) return answered.status();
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
    auto isControl = [](const telnet::ComReply& r) { return r.code == telnet::kSetControl && !r.value.empty(); };
    std::vector<telnet::ComReply> got;
    Result<bool> answered = awaitReplies(
        [&](const std::vector<telnet::ComReply>& so) { return std::any_of(so.begin(), so.end(), isControl); },
        got, Clock::now() + wait);
    if (!answered) return answered.status();
    if (!answered.value()) return std::optional<std::uint8_t>();
    return std::optional<std::uint8_t>(std::find_if(got.begin(), got.end(), isControl)->value.front());
}

Status RemotePort::State::sendFlow(FlowControl flow) {
    const std::uint8_t asked = flow == FlowControl::RtsCts    ? telnet::kFlowHardware
                               : flow == FlowControl::XonXoff ? telnet::kFlowXonXoff
                                                              : telnet::kFlowNone;
    Result<std::optional<std::uint8_t>> answer = control(asked);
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
    queueUnit(std::move(commands), false);
    if (Status flushed = flush(); !flushed) return flushed;
    return awaitAnswers(wanted, got);
}

Status RemotePort::configure(const LineSettings& wanted) {
    State& s = *state_;
    if (Status supported = checkLineSupported(wanted); !supported) return supported;
    if (!s.telnet) {
        std::scoped_lock guard(s.settingsLock);
        s.settings = wanted;
        return {};
    }
    std::scoped_lock command(s.commandLock);
    const LineSettings previous = currentSettings();
    std::vector<telnet::ComReply> got;
    Status sent = s.sendLine(wanted, got);
    if (sent.ok()) sent = telnet::compareAnswered(wanted, telnet::lineFromReplies(wanted, got));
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
        s.sendLine(previous, ignored);
        if (flowSent && s.sendFlow(previous.flow).ok()) s.serverFlow = previous.flow;
    }
    return Status::failure(sent.code(), s.url + ": " + sent.message());
}

Status RemotePort::purge(bool input, bool output) {
    State& s = *state_;
    if (output) {
        std::scoped_lock guard(s.outputLock);
        // A unit that has started to leave must leave whole; the other data goes.
        std::deque<Unit> kept;
        for (std::size_t i = 0; i < s.outbox.size(); ++i)
            if (!s.outbox[i].data || (i == 0 && s.frontSent > 0)) kept.push_back(std::move(s.outbox[i]));
        s.outbox = std::move(kept);
    }
    if (input) {
        s.pull();
        std::scoped_lock guard(s.inputLock);
        s.inbox.clear();
        s.inboxStart = 0;
    }
    if (!s.telnet) return {};
    const auto command = telnet::purgeCommand(input, output);
    if (!command) return {};
    s.queueUnit(telnet::comCommand(command->code, command->value), false);
    return s.flush();
}

Status RemotePort::setOutputLines(unsigned lines, bool raised) {
    State& s = *state_;
    if ((lines & kLineRts) && currentSettings().flow == FlowControl::RtsCts)
        return Status::failure(kRefused, s.url + ": RTS is driven by RTS/CTS flow control");
    if (!s.telnet) return {};
    std::scoped_lock command(s.commandLock);
    for (const unsigned line : {kLineDtr, kLineRts}) {
        if (!(lines & line)) continue;
        const std::uint8_t asked = line == kLineDtr ? (raised ? telnet::kDtrOn : telnet::kDtrOff)
                                                    : (raised ? telnet::kRtsOn : telnet::kRtsOff);
        Result<std::optional<std::uint8_t>> answer = s.control(asked, kLineAnswerTime);
        if (!answer) return answer.status();
        if (answer.value() && *answer.value() != asked)
            return Status::failure(kRefused, s.url + ": the server did not take " +
                                                 (line == kLineDtr ? "DTR" : "RTS"));
        std::scoped_lock guard(s.settingsLock);
        s.outputLines = raised ? (s.outputLines | line) : (s.outputLines & ~line);
    }
    return {};
}

Result<unsigned> RemotePort::modemLines() const {
    const State& s = *state_;
    std::optional<std::uint8_t> notified;
    {
        std::scoped_lock guard(s.inputLock);
        if (s.telnet && s.modemState.has_value()) notified = s.modemState;
        if (!s.goneReason.empty()) return s.gone("modemLines");
    }
    if (!notified)
        return Status::failure(kNoModemLines, s.url + ": the server has not told its modem lines");
    unsigned lines = 0;
    if (*notified & telnet::kModemCts) lines |= kLineCts;
    if (*notified & telnet::kModemDsr) lines |= kLineDsr;
    if (*notified & telnet::kModemDcd) lines |= kLineDcd;
    if (*notified & telnet::kModemRing) lines |= kLineRi;
    std::scoped_lock guard(s.settingsLock);
    return lines | s.outputLines;
}

Status RemotePort::setBreak(bool on) {
    State& s = *state_;
    if (!s.telnet) return {};
    std::scoped_lock command(s.commandLock);
    Result<std::optional<std::uint8_t>> answer = s.control(on ? telnet::kBreakOn : telnet::kBreakOff);
    return answer ? Status{} : answer.status();
}

// Asks the server to notify every modem line and waits (until `deadline`)
// for its first notice, so the lines are known once the port is open.
void RemotePort::State::askModemState(Clock::time_point deadline) {
    queueUnit(telnet::comCommand(telnet::kSetModemStateMask, {0xFF}), false);
    if (!flush()) return;
    std::vector<telnet::ComReply> ignored;
    awaitReplies(
        [&](const std::vector<telnet::ComReply>& so) {
            std::scoped_lock guard(inputLock);
            return modemState.has_value() ||
                   std::any_of(so.begin(), so.end(), [](const telnet::ComReply& r) {
                       return r.code == telnet::kSetModemStateMask;
                   });
        },
        ignored, deadline);
}

}  // namespace platform
