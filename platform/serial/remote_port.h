// A serial port on another machine, behind a Telnet/RFC 2217 server (such
// as ser2net) or a plain TCP socket (internal to the serial room:
// SerialDevice hands a path that names a remote port to this class and keeps
// its own contract; see serial_device.h).
//
// How it works (remote_port_shared.cpp, and remote_socket.h for the socket
// calls of each system): one non-blocking socket.
// Whoever calls in pulls what the socket holds through the Telnet decoder
// (telnet_codec.h) into an inbox of data bytes, under one lock; bytes go out
// through an outbox of whole units (escaped data, commands), so a command
// never lands inside a doubled 0xFF and a purge drops only data that has not
// started to leave. Blocking calls wait in poll() on the socket and on
// eventfds, as the tty backend does (on Windows in WSAPoll, on the socket
// and on datagram sockets that stand for the eventfds): waitWake is
// signalled when bytes reach the inbox or a write is taken (whoever pulled
// them), replyWake when the server answers a command, writeWake to release
// a write.
//
// Line settings: RFC 2217 sends the four SET commands and waits up to 1 s
// for the answers; a value the server answers differently, or an answer that
// does not come, is a refusal (ser2net stays silent on a setting it cannot
// make, such as 1.5 stop bits on 8 data bits), and the previous setting is
// sent again. A raw TCP port takes any setting a UART could have and sends
// none. The inbox holds at most kInboxLimit bytes: beyond that the socket is
// left unread and TCP slows the server down.
//
// Line control (RFC 2217): DTR, RTS, break and flow control go out as
// SET-CONTROL and wait up to kAnswerTime for the answer (DTR and RTS only
// kLineAnswerTime: they are set on every open, from the window's thread, and
// a server that never answers them must not hold the window for seconds).
// Silence is not a refusal there (ser2net leaves DTR/RTS unanswered where
// its device has no such lines): the line is then reported as asked. An answer naming another
// DTR/RTS state or another flow control is a refusal; flow control left
// unanswered is asked back (SET-CONTROL 0) and taken as asked only if that
// too goes unanswered. Break answers are not compared (ser2net 4.3 answers
// "break off" with "on" on some lines). The input lines are those of the
// last NOTIFY-MODEMSTATE; the server is asked for every line at connect.
// Until a first notification they are unknown (kNoModemLines). A raw TCP
// port takes every line call and does nothing; its modem lines are unknown.
//
// A connection that ends, fails or carries a stream the decoder cannot trust
// (a subnegotiation that never ends) is kDeviceGone for every call after the
// bytes already received have been read.
//
// Threads: as SerialDevice. connect runs on the caller's thread and takes
// at most kConnectTime.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial/remote_address.h"
#include "platform/serial/serial_device.h"
#include "platform/status.h"

namespace platform {

inline constexpr auto kConnectTime = std::chrono::seconds(3);
inline constexpr auto kAnswerTime = std::chrono::seconds(1);
inline constexpr auto kLineAnswerTime = std::chrono::milliseconds(100);
inline constexpr std::size_t kInboxLimit = 1 << 20;

class RemotePort {
public:
    // Resolves, connects and (RFC 2217) waits for the server to take the
    // com-port option. Fails with ETIMEDOUT, ECONNREFUSED, EHOSTUNREACH...,
    // kNoSuchPort for a host that does not resolve, kRefused for a Telnet
    // server without com-port control.
    static Result<std::unique_ptr<RemotePort>> connect(const RemoteAddress& address);
    ~RemotePort();
    RemotePort(const RemotePort&) = delete;
    RemotePort& operator=(const RemotePort&) = delete;

    // Ends every pending wait for good (the device is being closed).
    void release();

    Status configure(const LineSettings& settings);
    LineSettings currentSettings() const;
    Result<std::uint32_t> queued();
    Result<std::size_t> read(void* buffer, std::size_t capacity);
    Result<std::size_t> write(const void* data, std::size_t length);
    void abortWrite();
    Result<bool> outputDrained();
    Status purge(bool input, bool output);
    void setEventMask(unsigned mask);
    Result<unsigned> waitEvent();

    // The modem lines the server last notified (telnet.h ModemBit), if any.
    std::optional<std::uint8_t> modemState() const;

    // As SerialDevice's calls of the same names.
    Status setOutputLines(unsigned lines, bool raised);
    Result<unsigned> modemLines() const;
    Status setBreak(bool on);
    // Returns once a notification tells of a changed (or pulsed) input line;
    // kNotOpen once `released` says so after wakeModemWait or release.
    Result<unsigned> waitModemChange(const std::function<bool()>& released);
    void wakeModemWait();

    struct State;

private:
    explicit RemotePort(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
