// The Telnet side of a remote serial port (RFC 854/855 framing, RFC 2217
// Com Port Control), as pure code: bytes in, decisions out. No socket here;
// the remote port feeds what it receives and sends what comes back.
//
// Outgoing: data is escaped (each 0xFF sent twice, as IAC IAC); commands
// are whole IAC SB COM-PORT-OPTION ... IAC SE frames, their values escaped
// too (a rate of 0x000000FF would otherwise end the frame early).
//
// Incoming: the decoder takes any split of the stream, keeps what it needs
// across calls and returns the data bytes (never a command byte), the
// answers to the server's option negotiation (to be sent back), the server's
// answers to com-port commands and the modem lines it notifies. What it does
// not know is dropped quietly: commands (NOP, GA, AYT, ...), options other
// than BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION (refused once, so a
// server cannot draw us into a loop), subnegotiations of other options. A
// subnegotiation longer than kMaxSubnegotiation is a fault: a server that
// never ends one would otherwise swallow the stream for good.
//
// Pure and single-threaded; one decoder per connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/serial_device.h"
#include "platform/status.h"

namespace platform::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;
inline constexpr std::uint8_t kOptionBinary = 0, kOptionEcho = 1, kOptionSga = 3,
                              kOptionComPort = 44;
inline constexpr std::size_t kMaxSubnegotiation = 64;

// Com-port commands, client to server; the server answers with code + 100.
enum ComCommand : std::uint8_t {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kSetModemStateMask = 11,
    kPurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// Values of SET-CONTROL.
enum ControlValue : std::uint8_t {
    kFlowRequest = 0,  // asks which flow control is in effect
    kFlowNone = 1,
    kFlowXonXoff = 2,
    kFlowHardware = 3,
    kBreakOn = 5,
    kBreakOff = 6,
    kDtrOn = 8,
    kDtrOff = 9,
    kRtsOn = 11,
    kRtsOff = 12,
};

// Bits of a NOTIFY-MODEMSTATE value.
enum ModemBit : std::uint8_t { kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemDcd = 0x80 };

// Escaped data: every 0xFF doubled.
std::string escapeData(const void* data, std::size_t length);
// IAC verb option.
std::string negotiation(std::uint8_t verb, std::uint8_t option);
// What a client says first: it will speak COM-PORT-OPTION and both sides
// binary without go-ahead, so no byte of the line is read as text.
std::string openingNegotiation();
// IAC SB COM-PORT-OPTION code value IAC SE, the value escaped.
std::string comCommand(std::uint8_t code, const std::vector<std::uint8_t>& value);

// One line setting as its four commands (rate, data size, parity, stop
// size), each with the value the server is expected to answer.
struct LineCommand {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> value;
};
std::array<LineCommand, 4> lineCommands(const LineSettings& settings);
// PURGE-DATA: 1 receive side, 2 transmit side, 3 both; nullopt for neither.
std::optional<LineCommand> purgeCommand(bool input, bool output);

// A server's answer to a com-port command (its code less 100).
struct ComReply {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> value;
    friend bool operator==(const ComReply&, const ComReply&) = default;
};

// The line setting a set of answers describes, starting from `base`: what
// the server says it took. An answer of a value it cannot name (parity 9)
// leaves the field as it is and makes the result differ by `unknown`.
struct AnsweredLine {
    LineSettings line;
    bool unknown = false;
};
AnsweredLine lineFromReplies(const LineSettings& base, const std::vector<ComReply>& replies);
// The answers against what was asked: data bits, parity, stop bits, and
// the rate within kRateTolerancePercent; a difference is kRefused naming
// the fields. Pure.
Status compareAnswered(const LineSettings& asked, const AnsweredLine& answered);

struct Decoded {
    std::string data;                   // received bytes of the line, unescaped
    std::string answers;                // to be sent back to the server
    std::vector<ComReply> replies;      // answers to com-port commands
    std::optional<std::uint8_t> modemState;  // the latest NOTIFY-MODEMSTATE
    std::string fault;                  // non-empty: the stream cannot be trusted
};

class Decoder {
public:
    // Appends what `bytes` hold to `out`. After a fault the rest is dropped.
    void feed(const std::uint8_t* bytes, std::size_t length, Decoded& out);

    // Negotiation as it stands: the server has agreed to (DO) or refused
    // (DONT) our com-port option.
    bool comPortAccepted() const { return ours_[kComPortSlot].enabled; }
    bool comPortRefused() const { return comPortRefused_; }
    // Our own requests, sent with openingNegotiation, marked as asked so
    // the server's agreement is taken as an answer and not answered again.
    void markOpeningSent();

private:
    enum class State : std::uint8_t { Data, Iac, Verb, SbOption, SbData, SbIac, Faulted };
    struct Side {
        bool enabled = false;
        bool asked = false;
    };
    static constexpr int kBinarySlot = 0, kSgaSlot = 1, kComPortSlot = 2, kSlots = 3;
    static int slotOf(std::uint8_t option);

    void onByte(std::uint8_t byte, Decoded& out);
    void onVerb(std::uint8_t verb, std::uint8_t option, Decoded& out);
    void onSubnegotiation(Decoded& out);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t sbOption_ = 0;
    std::vector<std::uint8_t> sb_;
    std::array<Side, kSlots> ours_{};    // what we do (WILL/WONT)
    std::array<Side, kSlots> theirs_{};  // what the server does (DO/DONT from us)
    bool comPortRefused_ = false;
};

}  // namespace platform::telnet
