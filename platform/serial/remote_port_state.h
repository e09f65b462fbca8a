// The inside of RemotePort (internal to the serial room; see remote_port.h
// for how it works): its state and the parts of it every system shares.
//
// remote_port_shared.cpp holds all of it on both systems; it touches the
// socket and the wakes only through remote_socket.h, whose two sides
// (remote_socket_linux.cpp, remote_socket_win32.cpp) hold the system calls.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/remote_port.h"
#include "platform/serial/telnet_codec.h"
#include "platform/serial/remote_socket.h"

namespace platform {

// The connection's socket and the wakes of the blocking calls: eventfds on
// Linux, datagram sockets on Windows (remote_socket_win32.h).
using RemoteSocket = remote_socket::UniqueSocket;
using RemoteWake = remote_socket::Wake;

using Clock = std::chrono::steady_clock;

constexpr auto kWriteTimePerByte = std::chrono::milliseconds(250);
constexpr std::size_t kDataUnit = 4096;        // data bytes per outbox unit
constexpr std::size_t kReceiveChunk = 64 * 1024;
constexpr int kDrainRecheckMs = 2;             // the socket tells no event when sent data is acknowledged

struct Unit {
    std::string bytes;
    bool data = false;
};

struct RemotePort::State {
    RemoteAddress address;
    std::string url;
    bool telnet = true;
    RemoteSocket socket;
    RemoteWake waitWake, writeWake, replyWake, modemWake;

    // Incoming, under inputLock.
    mutable std::mutex inputLock;
    telnet::Decoder decoder;
    std::string inbox;
    std::size_t inboxStart = 0;  // bytes before it have been read
    std::vector<telnet::ComReply> replies;
    std::optional<std::uint8_t> modemState;
    std::uint64_t modemNotices = 0;  // NOTIFY-MODEMSTATE received so far
    std::string goneReason;  // non-empty: the connection is over

    // Outgoing, under outputLock (taken after inputLock, never before it).
    std::mutex outputLock;
    std::deque<Unit> outbox;
    std::size_t frontSent = 0;  // bytes of outbox.front() already sent

    mutable std::mutex settingsLock;
    LineSettings settings;
    unsigned outputLines = kLineDtr | kLineRts;  // as last asked (a server opens its line with both up)

    // One com-port command and its answers at a time, so answers are not
    // taken by the wrong asker.
    std::mutex commandLock;
    // The flow control the server last took (under commandLock): sent again
    // only when it changes, as a silent server costs two waits for it.
    std::optional<FlowControl> serverFlow;

    std::atomic<bool> released{false};
    std::atomic<unsigned> eventMask{0};
    std::atomic<std::uint64_t> maskChanges{0};
    std::atomic<std::uint64_t> writeAborts{0};
    std::atomic<std::uint64_t> chunksTaken{0};
    std::atomic<std::uint64_t> chunksReportedEmpty{0};

    std::size_t inboxSize() const { return inbox.size() - inboxStart; }
    Status gone(std::string_view what) const {
        return Status::failure(kDeviceGone, std::string(what) + " " + url + ": " + goneReason);
    }

    void pull();
    void takeDecoded(telnet::Decoded& decoded);
    Status flush();
    void queueUnit(std::string bytes, bool data);
    bool outboxEmpty();
    Result<bool> drained();
    Status awaitAnswers(const LineSettings& asked, std::vector<telnet::ComReply>& got);
    Status sendLine(const LineSettings& settings, std::vector<telnet::ComReply>& got);
    Status awaitComPort(Clock::time_point deadline);
    Result<bool> awaitReplies(const std::function<bool(const std::vector<telnet::ComReply>&)>& done,
                              std::vector<telnet::ComReply>& got, Clock::time_point deadline);
    Result<std::optional<std::uint8_t>> control(std::uint8_t value,
                                                Clock::duration wait = kAnswerTime);
    Status sendFlow(FlowControl flow);
    void askModemState(Clock::time_point deadline);
};

}  // namespace platform
