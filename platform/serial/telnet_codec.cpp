/*
 * Builds outgoing Telnet and RFC 2217 frames, and decodes incoming bytes into data, negotiation
 * answers and com-port replies. Outgoing helpers escape data and wrap com-port commands in
 * subnegotiation frames. lineCommands turns a line setting into four commands, lineFromReplies
 * rebuilds what the server answered, and compareAnswered checks that against the request. Decoder
 * is a state machine whose state persists across feed calls: feed copies plain runs and passes the
 * rest to onByte, which hands complete verbs to onVerb and complete subnegotiations to
 * onSubnegotiation. markOpeningSent belongs right after sending openingNegotiation, so the
 * server's agreements are taken as answers.
 */
#include "platform/serial/telnet_codec.h"

#include <algorithm>

namespace platform::telnet {

namespace {

// RFC 2217 numbers parity 1..5 (none, odd, even, mark, space) and stop
// sizes 1 (one), 2 (two), 3 (one and a half); 0 asks for the current value.
std::uint8_t parityCode(Parity parity) { return static_cast<std::uint8_t>(parity) + 1; }

// Inverse of parityCode. Codes 0 and 6 and above give nullopt, so an answer of 0 (the "current
// value" query) counts as unknown.
std::optional<Parity> parityOf(std::uint8_t code) {
    if (code < 1 || code > 5) return std::nullopt;
    return static_cast<Parity>(code - 1);
}

// Any StopBits other than One and Two is sent as 3, one and a half.
std::uint8_t stopCode(StopBits stop) {
    return stop == StopBits::One ? 1 : stop == StopBits::Two ? 2 : 3;
}

std::optional<StopBits> stopOf(std::uint8_t code) {
    switch (code) {
        case 1: return StopBits::One;
        case 2: return StopBits::Two;
        case 3: return StopBits::OneAndHalf;
        default: return std::nullopt;
    }
}

// Most significant byte first: 9600 = 0x00002580 gives 00 00 25 80.
std::vector<std::uint8_t> bigEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

bool rateWithinTolerance(std::uint32_t asked, std::uint32_t answered) {
    const std::uint64_t difference = asked > answered ? asked - answered : answered - asked;
    // Checks difference/asked <= tolerance/100 without division, in 64 bits so the product cannot
    // overflow; an asked rate of 0 accepts only an answer of 0.
    return difference * 100 <= std::uint64_t{asked} * kRateTolerancePercent;
}

}  // namespace

std::string escapeData(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // The reserve assumes about one 0xFF per 16 bytes; more escapes only cause a reallocation.
    out.reserve(length + length / 16);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(static_cast<char>(bytes[i]));
        // The doubling follows the byte itself: 41 FF 42 becomes 41 FF FF 42.
        if (bytes[i] == kIac) out.push_back(static_cast<char>(kIac));
    }
    return out;
}

std::string negotiation(std::uint8_t verb, std::uint8_t option) {
    return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// These five requests match the five sides markOpeningSent marks as asked; changing one list needs
// the same change in the other.
std::string openingNegotiation() {
    return negotiation(kWill, kOptionComPort) + negotiation(kWill, kOptionBinary) +
           negotiation(kDo, kOptionBinary) + negotiation(kWill, kOptionSga) +
           negotiation(kDo, kOptionSga);
}

std::string comCommand(std::uint8_t code, const std::vector<std::uint8_t>& value) {
    std::string out = {static_cast<char>(kIac), static_cast<char>(kSb),
                       static_cast<char>(kOptionComPort), static_cast<char>(code)};
    // Only the value is escaped; the framing bytes and the code must stay single.
    out += escapeData(value.data(), value.size());
    out += {static_cast<char>(kIac), static_cast<char>(kSe)};
    return out;
}

std::array<LineCommand, 4> lineCommands(const LineSettings& s) {
    return {LineCommand{kSetBaudRate, bigEndian(s.baudRate)},
            LineCommand{kSetDataSize, {s.dataBits}},
            LineCommand{kSetParity, {parityCode(s.parity)}},
            LineCommand{kSetStopSize, {stopCode(s.stopBits)}}};
}

std::optional<LineCommand> purgeCommand(bool input, bool output) {
    if (!input && !output) return std::nullopt;
    // Input only gives 1, output only 2, both 3.
    const std::uint8_t which = input && output ? 3 : (input ? 1 : 2);
    return LineCommand{kPurgeData, {which}};
}

AnsweredLine lineFromReplies(const LineSettings& base, const std::vector<ComReply>& replies) {
    // Starting from base leaves a field without a reply unchanged; codes other than the four are
    // skipped, and a later reply for the same code overwrites an earlier one.
    AnsweredLine answered{base, false};
    for (const ComReply& reply : replies) {
        const auto& v = reply.value;
        switch (reply.code) {
            case kSetBaudRate:
                // A rate reply that is not exactly four bytes keeps the base rate and marks the
                // result unknown.
                if (v.size() == 4)
                    answered.line.baudRate = (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) |
                                             (std::uint32_t{v[2]} << 8) | v[3];
                else
                    answered.unknown = true;
                break;
            case kSetDataSize:
                // Only sizes 5 to 8 are taken; 0 or 9 marks unknown.
                if (v.size() == 1 && v[0] >= 5 && v[0] <= 8)
                    answered.line.dataBits = v[0];
                else
                    answered.unknown = true;
                break;
            case kSetParity:
                if (auto p = v.size() == 1 ? parityOf(v[0]) : std::nullopt)
                    answered.line.parity = *p;
                else
                    answered.unknown = true;
                break;
            case kSetStopSize:
                if (auto st = v.size() == 1 ? stopOf(v[0]) : std::nullopt)
                    answered.line.stopBits = *st;
                else
                    answered.unknown = true;
                break;
            default:
                break;
        }
    }
    return answered;
}

Status compareAnswered(const LineSettings& asked, const AnsweredLine& answered) {
    std::string fields;
    // Builds a comma list: a differing rate and parity gives "rate, parity".
    auto note = [&fields](const char* name) { fields += fields.empty() ? name : std::string(", ") + name; };
    const LineSettings& got = answered.line;
    if (!rateWithinTolerance(asked.baudRate, got.baudRate)) note("rate");
    if (asked.dataBits != got.dataBits) note("data bits");
    if (asked.parity != got.parity) note("parity");
    if (asked.stopBits != got.stopBits) note("stop bits");
    // Unknown fails even when every field matches, because a field with an unreadable answer still
    // holds the asked base value.
    if (answered.unknown) note("an answer of unknown value");
    if (fields.empty()) return {};
    return Status::failure(kRefused, "line setting refused by the server: " + fields);
}

// Options with no slot give -1, and onVerb refuses them.
int Decoder::slotOf(std::uint8_t option) {
    switch (option) {
        case kOptionBinary: return kBinarySlot;
        case kOptionSga: return kSgaSlot;
        case kOptionComPort: return kComPortSlot;
        default: return -1;
    }
}

void Decoder::markOpeningSent() {
    ours_[kComPortSlot].asked = true;
    ours_[kBinarySlot].asked = true;
    theirs_[kBinarySlot].asked = true;
    ours_[kSgaSlot].asked = true;
    theirs_[kSgaSlot].asked = true;
}

void Decoder::feed(const std::uint8_t* bytes, std::size_t length, Decoded& out) {
    // Once a fault is set the loop stops, and the rest of this and later calls is dropped.
    for (std::size_t i = 0; i < length && state_ != State::Faulted; ++i) {
        // The plain data run: the common case, copied without the state machine.
        if (state_ == State::Data) {
            const std::uint8_t* end = bytes + length;
            // Everything before the next IAC is copied in one append.
            const std::uint8_t* iac = std::find(bytes + i, end, kIac);
            out.data.append(reinterpret_cast<const char*>(bytes + i),
                            static_cast<std::size_t>(iac - (bytes + i)));
            // With no IAC the whole remainder was data and the state stays Data.
            if (iac == end) return;
            // Points i at the IAC, so onByte sees it in Data state and moves to Iac.
            i = static_cast<std::size_t>(iac - bytes);
        }
        onByte(bytes[i], out);
    }
}

// States that finish their work return; SbData and a non-SE byte after SbIac break out to the
// length check and append at the bottom.
void Decoder::onByte(std::uint8_t byte, Decoded& out) {
    switch (state_) {
        case State::Data:
            if (byte == kIac)
                state_ = State::Iac;
            else
                out.data.push_back(static_cast<char>(byte));
            return;
        case State::Iac:
            if (byte == kIac) {
                out.data.push_back(static_cast<char>(kIac));
                state_ = State::Data;
            } else if (byte >= kWill && byte <= kDont) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == kSb) {
                sb_.clear();
                state_ = State::SbOption;
            } else {
                state_ = State::Data;  // NOP, GA, AYT, a stray SE...: no data, no answer
            }
            return;
        case State::Verb:
            onVerb(verb_, byte, out);
            state_ = State::Data;
            return;
        case State::SbOption:
            sbOption_ = byte;
            state_ = State::SbData;
            return;
        case State::SbData:
            if (byte == kIac) {
                state_ = State::SbIac;
                return;
            }
            break;
        case State::SbIac:
            if (byte == kSe) {
                onSubnegotiation(out);
                state_ = State::Data;
                return;
            }
            // IAC IAC is a 0xFF of the value; anything else after IAC is a
            // malformed frame, kept as the byte it is.
            state_ = State::SbData;
            break;
        case State::Faulted:
            return;
    }
    // Checking before the append keeps sb_ at most kMaxSubnegotiation bytes, counting the command
    // code but not the option byte.
    if (sb_.size() >= kMaxSubnegotiation) {
        out.fault = "subnegotiation longer than " + std::to_string(kMaxSubnegotiation) + " bytes";
        state_ = State::Faulted;
        return;
    }
    sb_.push_back(byte);
}

// The server's negotiation, answered after RFC 1143's rule in short: an
// option we keep is agreed to once and its agreement to our own request is
// not answered; anything else is refused, and a refusal of what is already
// off is not answered, so no exchange can go on for ever.
void Decoder::onVerb(std::uint8_t verb, std::uint8_t option, Decoded& out) {
    const int slot = slotOf(option);
    const bool aboutUs = verb == kDo || verb == kDont;
    const bool enable = verb == kDo || verb == kWill;
    // Set by any DONT for the com-port option and never cleared.
    if (option == kOptionComPort && verb == kDont) comPortRefused_ = true;
    if (slot < 0) {
        // Refuse what is offered, never what is refused.
        if (enable) out.answers += negotiation(aboutUs ? kWont : kDont, option);
        return;
    }
    Side& side = aboutUs ? ours_[slot] : theirs_[slot];
    const bool wasAsked = side.asked;
    // Any verb for the slot clears asked, so only the first reply counts as the answer to our
    // request.
    side.asked = false;
    // A verb that changes nothing gets no reply, which ends any repeated exchange.
    if (side.enabled == enable) return;
    side.enabled = enable;
    if (wasAsked) return;  // the answer to our own request
    // An unasked DO BINARY while ours is off turns it on and replies WILL BINARY.
    const std::uint8_t reply = aboutUs ? (enable ? kWill : kWont) : (enable ? kDo : kDont);
    out.answers += negotiation(reply, option);
}

void Decoder::onSubnegotiation(Decoded& out) {
    if (sbOption_ != kOptionComPort || sb_.empty()) return;
    const std::uint8_t code = sb_.front();
    // Codes up to 100 are client-direction commands and are ignored; 101 becomes reply code 1, the
    // rate.
    if (code <= kServerOffset) return;
    ComReply reply{static_cast<std::uint8_t>(code - kServerOffset), {sb_.begin() + 1, sb_.end()}};
    if (reply.code == kNotifyModemState) {
        // Taken only with exactly one byte; a later notification in the same feed overwrites an
        // earlier one.
        if (reply.value.size() == 1) out.modemState = reply.value[0];
        return;
    }
    if (reply.code == kNotifyLineState) return;  // line errors are not reported upward
    // The remaining replies are collected for lineFromReplies.
    out.replies.push_back(std::move(reply));
}

}  // namespace platform::telnet
