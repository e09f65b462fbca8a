// SerialDevice on a remote port against servers of the test's own on
// 127.0.0.1, each scripted byte by byte: an RFC 2217 peer that answers (or
// not) as the test says, a raw TCP peer, and the broken, silent and absent
// servers a real one never plays. Linux and Windows (under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/serial/serial_device.h"
#include "tests/platform/serial/remote_peer.h"
#include "tests/support/loopback_server.h"

namespace remote_test {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::Result;
using platform::SerialDevice;
using platform::StopBits;
using testing_support::LoopbackServer;

// On a raw TCP port, any line setting is accepted and read back, and bytes pass both ways with no
// escaping. A hang-up by the peer ends a wait with kDeviceGone.
TEST(RawTcpPort, CarriesBytesOnlyAndTakesAnyLineSetting) {
    LoopbackServer server;
    SerialDevice device;
    // open returns before the server accepts. A raw TCP port waits for no greeting, unlike the RFC
    // 2217 opens, which run on a thread.
    ASSERT_TRUE(device.open(server.url("tcp")).ok());
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(device.configure({57600, 7, Parity::Odd, StopBits::Two}).ok());
    EXPECT_EQ(device.currentSettings().value().baudRate, 57600u);
    const std::string bytes = awkwardBytes();
    ASSERT_TRUE(device.write(bytes.data(), bytes.size()).ok());
    EXPECT_EQ(server.receive(bytes.size()), bytes) << "nothing doubled, nothing sent besides";
    ASSERT_TRUE(server.send(bytes));
    EXPECT_EQ(readFromDevice(device, bytes.size()), bytes);
    server.hangUp();
    device.setEventMask(platform::kEventRxChar);
    EXPECT_EQ(device.waitEvent().status().code(), platform::kDeviceGone);
}

// Answers every com-port command with what `answer` makes of its code and
// value (sent back as code + 100; nothing when it gives nothing) and keeps
// what was asked; runs until stopped.
class AnsweringServer {
public:
    using Answer = std::function<std::string(unsigned char code, const std::string& value)>;
    // The answer callback runs on the server thread, so whatever it captures must stay alive until
    // stop.
    explicit AnsweringServer(Answer answer) : answer_(std::move(answer)) {}
    ~AnsweringServer() { stop(); }
    // Call this after server.accept, since the thread only drains a connection that is already
    // accepted. Reads come in 50 ms slices so that stopped_ is checked between them.
    void start() {
        thread_ = std::thread([this] {
            std::string pending;
            while (!stopped_) {
                pending += server.drain(50ms);
                // Each complete IAC SB 44 … IAC SE frame is handled. A frame whose end has not
                // arrived stays pending until the next drain completes it.
                for (std::size_t at; (at = pending.find("\xff\xfa\x2c")) != std::string::npos;) {
                    const std::size_t end = pending.find("\xff\xf0", at);
                    if (end == std::string::npos) break;
                    // The code is the byte after IAC SB 44. The value is taken unescaped, which
                    // the 0xFF-free values the tests send allow.
                    const unsigned char code = static_cast<unsigned char>(pending[at + 3]);
                    const std::string value = pending.substr(at + 4, end - at - 4);
                    {
                        // lastAsked reads asked_ on the test thread, so each entry is added under
                        // the lock. The answer is made outside it.
                        std::scoped_lock guard(lock_);
                        asked_.emplace_back(code, value);
                    }
                    const std::string answer = answer_(code, value);
                    if (!answer.empty()) server.send(comFrame(code + 100, answer));
                    // Erasing through IAC SE also drops any bytes before the frame, such as the
                    // client's negotiation.
                    pending.erase(0, end + 2);
                }
            }
        });
    }
    // The loop sees the flag within about one 50 ms drain. The joinable check lets stop run again
    // from the destructor after an explicit stop, or with no start at all.
    void stop() {
        stopped_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The value of the last command with this code, empty if none came.
    std::string lastAsked(unsigned char code) {
        std::scoped_lock guard(lock_);
        for (auto it = asked_.rbegin(); it != asked_.rend(); ++it)
            if (it->first == code) return it->second;
        return {};
    }
    LoopbackServer server;

private:
    Answer answer_;
    std::mutex lock_;
    std::vector<std::pair<unsigned char, std::string>> asked_;
    // Atomic because the test thread writes it while the server thread reads it.
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// Four big-endian bytes, as the rate command carries them: 9600 is 00 00 25 80.
std::string baudValue(std::uint32_t rate) {
    return {static_cast<char>(rate >> 24), static_cast<char>(rate >> 16), static_cast<char>(rate >> 8),
            static_cast<char>(rate)};
}

// A server that takes every line setting but 2400 baud, which it answers
// with the 9600 it keeps.
TEST(ScriptedRfc2217Peer, SettingsAnsweredAsAskedAreTakenAndOthersRefusedAndUndone) {
    // Every command is echoed as asked, except a rate of 2400, which is answered with 9600.
    AnsweringServer answering([](unsigned char code, const std::string& value) {
        if (code == 1 && value == baudValue(2400)) return baudValue(9600);
        return value;
    });
    SerialDevice device;
    // open waits for the server's negotiation, so it runs on a thread while the test accepts with
    // DO COM-PORT-OPTION and then starts the answering thread.
    auto opened = openLater(device, answering.server.url("rfc2217"));
    ASSERT_TRUE(answering.server.accept(kAgreeComPort));
    answering.start();
    ASSERT_TRUE(opened.get().ok());
    const LineSettings taken{19200, 7, Parity::Even, StopBits::Two};
    platform::Status configured = device.configure(taken);
    ASSERT_TRUE(configured.ok()) << configured.message();
    EXPECT_EQ(device.currentSettings().value(), taken);
    // Code 1 carries the rate and code 2 the data size, as lineCommands sends them.
    EXPECT_EQ(answering.lastAsked(1), baudValue(19200));
    EXPECT_EQ(answering.lastAsked(2), "\x07");

    const auto started = Clock::now();
    // The refusal must come in under 2.5 s, so a mismatched answer ends the configure rather than
    // waiting for some timeout. The setting that was taken stays current.
    platform::Status refused = device.configure({2400, 8, Parity::None, StopBits::One});
    EXPECT_EQ(refused.code(), platform::kRefused) << refused.message();
    EXPECT_LT(millisecondsSince(started), 2500.0);
    EXPECT_EQ(device.currentSettings().value(), taken);
    // The line the port had is sent again: the server may have taken part.
    EXPECT_EQ(answering.lastAsked(1), baudValue(19200));
    EXPECT_EQ(answering.lastAsked(2), "\x07");
    answering.stop();
}

TEST(ScriptedRfc2217Peer, BytesBothWaysWithRunsOf0xFFThenThePeerClosing) {
    LoopbackServer server;
    SerialDevice device;
    auto opened = openLater(device, server.url("rfc2217"));
    // The greeting agrees to the option and carries a modem-state notice. The drain that follows
    // discards what the device sent while opening, so receive sees only data.
    ASSERT_TRUE(server.accept(kAgreeComPort + comFrame(107, "\x30")));
    ASSERT_TRUE(opened.get().ok());
    server.drain();  // the port's own negotiation and its modem-state mask

    const std::string sent = awkwardBytes();
    auto written = device.write(sent.data(), sent.size());
    ASSERT_TRUE(written.ok()) << written.status().message();
    // The count written is in caller bytes, not the doubled bytes on the wire.
    EXPECT_EQ(written.value(), sent.size());
    EXPECT_EQ(server.receive(doubled(sent).size()), doubled(sent));

    // A run of 5000 0xFF arrives as 10000 wire bytes and must come out as 5000 data bytes.
    const std::string incoming = awkwardBytes() + std::string(5000, '\xff') + "end";
    ASSERT_TRUE(server.send(doubled(incoming)));
    EXPECT_EQ(readFromDevice(device, incoming.size()), incoming);

    // What came before the end is still read, then every call says gone.
    ASSERT_TRUE(server.send("last"));
    server.hangUp();
    EXPECT_EQ(readFromDevice(device, 4), "last");
    device.setEventMask(platform::kEventRxChar);
    auto event = std::async(std::launch::async, [&] { return device.waitEvent(); });
    // If the wait hangs, close releases it, so the get below cannot block the test forever.
    if (event.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the end of the connection did not end the wait";
        device.close();
    }
    // After the end of the connection, a wait, queued and read each report kDeviceGone.
    EXPECT_EQ(event.get().status().code(), platform::kDeviceGone);
    EXPECT_EQ(device.queued().status().code(), platform::kDeviceGone);
    char c;
    EXPECT_EQ(device.read(&c, 1).status().code(), platform::kDeviceGone);
}

// Every blocking call is released the way a local port's is: a wait by a
// new mask or by close, a write by abortWrite or by close. Waits that do not
// end in time are ended by closing, so a fault fails instead of hanging.
TEST(RemotePortWaits, EventsComeAsFromATtyAndEveryWaitIsReleased) {
    LoopbackServer server;
    SerialDevice device;
    ASSERT_TRUE(device.open(server.url("tcp")).ok());
    ASSERT_TRUE(server.accept());
    // Closes the device when a future is late, releasing whatever it blocks on so the test fails
    // instead of hanging.
    auto endsWithin = [&](auto& future, std::chrono::milliseconds limit, const char* what) {
        if (future.wait_for(limit) == std::future_status::ready) return true;
        ADD_FAILURE() << what << " did not end";
        device.close();
        return false;
    };

    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    auto waiting = std::async(std::launch::async, [&] { return device.waitEvent(); });
    // With nothing received or written yet, the wait must still be pending after 200 ms.
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "nothing happened yet";
    ASSERT_TRUE(server.send("x"));
    ASSERT_TRUE(endsWithin(waiting, 5s, "the wait for a byte"));
    EXPECT_EQ(waiting.get().value(), unsigned{platform::kEventRxChar});
    EXPECT_EQ(readFromDevice(device, 1), "x");

    ASSERT_TRUE(device.write("hello", 5).ok());
    // Called on this thread: once the five bytes have left, TX-empty is reported and the output
    // reads as drained.
    auto txEmpty = device.waitEvent();
    ASSERT_TRUE(txEmpty.ok()) << txEmpty.status().message();
    EXPECT_EQ(txEmpty.value(), unsigned{platform::kEventTxEmpty});
    EXPECT_TRUE(device.outputDrained().value());
    EXPECT_EQ(server.receive(5), "hello");

    // The TX-empty already reported must not end a new wait. Changing the mask ends it with no
    // events, a result of 0.
    auto ended = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(ended.wait_for(100ms), std::future_status::timeout);
    device.setEventMask(platform::kEventRxChar);
    ASSERT_TRUE(endsWithin(ended, 5s, "a wait under a changed mask"));
    EXPECT_EQ(ended.get().value(), 0u);

    // The server reads nothing: the socket's buffers fill and the write blocks.
    const std::string flood(64 << 20, 'w');
    auto blocked = std::async(std::launch::async, [&] { return device.write(flood.data(), flood.size()); });
    ASSERT_EQ(blocked.wait_for(300ms), std::future_status::timeout) << "the write did not block";
    device.abortWrite();
    ASSERT_TRUE(endsWithin(blocked, 5s, "a blocked write after abortWrite"));
    Result<std::size_t> part = blocked.get();
    ASSERT_TRUE(part.ok()) << part.status().message();
    // An aborted write is not an error; it reports the part already sent, which is less than the
    // whole flood.
    EXPECT_LT(part.value(), flood.size());

    auto blockedAgain = std::async(std::launch::async, [&] { return device.write(flood.data(), flood.size()); });
    auto waitingAtClose = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(blockedAgain.wait_for(300ms), std::future_status::timeout);
    // One close must end both the second blocked write and a pending wait; the wait reports
    // kNotOpen.
    device.close();
    ASSERT_EQ(blockedAgain.wait_for(5s), std::future_status::ready) << "close did not end a blocked write";
    ASSERT_EQ(waitingAtClose.wait_for(5s), std::future_status::ready) << "close did not end a wait";
    EXPECT_EQ(waitingAtClose.get().status().code(), platform::kNotOpen);
}

TEST(RemotePortOpen, HostNamesAreLookedUp) {
    LoopbackServer server;
    SerialDevice device;
    // localhost may give ::1 first, where nobody listens: the next address is tried.
    auto opened = openLater(device, "tcp://localhost:" + std::to_string(server.port()));
    ASSERT_TRUE(server.accept());
    platform::Status status = opened.get();
    EXPECT_TRUE(status.ok()) << status.message();
}

TEST(RemotePortLines, AnswersOtherThanAskedAreRefused) {
    // DTR stays up whatever is asked; flow control is always none, and
    // XON/XOFF goes unanswered (it is then asked back).
    AnsweringServer answering([](unsigned char code, const std::string& value) {
        // Only code 5 is scripted; the other commands are echoed. An ask to drop DTR gets the
        // raised-DTR answer, so it is refused, while an ask to raise it is kept. Flow-control asks
        // get back the no-handshake answer, except the one that gets no answer at all.
        if (code != 5) return value;
        const auto asked = static_cast<unsigned char>(value[0]);
        if (asked == 8 || asked == 9) return std::string("\x08");
        if (asked == 2) return std::string();
        if (asked <= 3) return std::string("\x01");
        return std::string(1, static_cast<char>(asked));
    });
    SerialDevice device;
    auto opened = openLater(device, answering.server.url("rfc2217"));
    ASSERT_TRUE(answering.server.accept(kAgreeComPort));
    answering.start();
    ASSERT_TRUE(opened.get().ok());
    EXPECT_TRUE(device.setOutputLines(platform::kLineDtr, true).ok());
    EXPECT_EQ(device.setOutputLines(platform::kLineDtr, false).code(), platform::kRefused);
    const LineSettings plain{9600, 8, Parity::None, StopBits::One};
    ASSERT_TRUE(device.configure(plain).ok());
    LineSettings hardware = plain;
    hardware.flow = platform::FlowControl::RtsCts;
    // Both refused handshakes leave the plain setting current.
    EXPECT_EQ(device.configure(hardware).code(), platform::kRefused);
    EXPECT_EQ(device.currentSettings().value(), plain);
    hardware.flow = platform::FlowControl::XonXoff;
    EXPECT_EQ(device.configure(hardware).code(), platform::kRefused);
    EXPECT_EQ(device.currentSettings().value(), plain);
    answering.stop();
}

TEST(RemotePortLines, ModemNoticesEndAWaitAndCancelReleasesIt) {
    LoopbackServer server;
    SerialDevice device;
    auto opened = openLater(device, server.url("rfc2217"));
    // The open leaves DTR and RTS reported as raised, alongside the CTS and DSR the notice gives.
    ASSERT_TRUE(server.accept(kAgreeComPort + comFrame(107, "\x30")));  // CTS and DSR up
    ASSERT_TRUE(opened.get().ok());
    using platform::kLineCts, platform::kLineDsr, platform::kLineDcd, platform::kLineDtr,
        platform::kLineRts;
    EXPECT_EQ(device.modemLines().value(), kLineDtr | kLineRts | kLineCts | kLineDsr);

    // A wait that does not end in time is ended by closing, so a failure
    // never leaves the test hanging on its thread.
    auto waitEndedBy = [&](const std::function<void()>& end) {
        // The wait must still be pending after 200 ms before end runs. If it is not released
        // within 5 s, close releases it.
        auto waiting = std::async(std::launch::async, [&] { return device.waitModemChange(); });
        EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "a wait must wait";
        end();
        if (waiting.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end";
            device.close();
        }
        return waiting.get();
    };
    // The new notice drops CTS and raises DCD, and the output lines stay up in the result.
    Result<unsigned> lines = waitEndedBy([&] { server.send(comFrame(107, "\xa9")); });  // DCD up, CTS down
    ASSERT_TRUE(lines.ok()) << lines.status().message();
    EXPECT_EQ(lines.value(), kLineDtr | kLineRts | kLineDsr | kLineDcd);
    // Cancel leaves the port open: the close step after it waits on the same device again. Both
    // steps end the wait with kNotOpen.
    EXPECT_EQ(waitEndedBy([&] { device.cancelModemWait(); }).status().code(), platform::kNotOpen);
    EXPECT_EQ(waitEndedBy([&] { device.close(); }).status().code(), platform::kNotOpen);
}

TEST(RawTcpPort, TakesLineCallsAndHasNoModemLines) {
    LoopbackServer server;
    SerialDevice device;
    ASSERT_TRUE(device.open(server.url("tcp")).ok());
    ASSERT_TRUE(server.accept());
    // On a raw TCP port, line, break and flow calls succeed but send nothing. The final drain
    // shows the server got no bytes from them.
    EXPECT_TRUE(device.setOutputLines(platform::kLineDtr | platform::kLineRts, false).ok());
    EXPECT_TRUE(device.setBreak(true).ok());
    LineSettings hardware{9600, 8, Parity::None, StopBits::One};
    hardware.flow = platform::FlowControl::RtsCts;
    EXPECT_TRUE(device.configure(hardware).ok());
    EXPECT_EQ(device.modemLines().status().code(), platform::kNoModemLines);
    // A raw TCP port must report kNoModemLines at once rather than wait. A hang is ended by
    // closing.
    auto waiting = std::async(std::launch::async, [&] { return device.waitModemChange(); });
    if (waiting.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "a raw TCP port waited for modem lines";
        device.close();
    }
    EXPECT_EQ(waiting.get().status().code(), platform::kNoModemLines);
    EXPECT_EQ(server.drain(), "") << "nothing but data goes to a raw TCP port";
}

TEST(RemotePortOpen, BadAddressesAreRefusedAtOnce) {
    // These URLs fail to parse, so each must be refused with kNoSuchPort in under 500 ms, before
    // any connection is tried, and the device stays closed.
    for (const char* url : {"rfc2217://127.0.0.1", "tcp://127.0.0.1:0", "tcp://127.0.0.1:70000",
                            "tcp://[::1:2001"}) {
        SerialDevice device;
        const auto started = Clock::now();
        platform::Status status = device.open(url);
        EXPECT_EQ(status.code(), platform::kNoSuchPort) << url << ": " << status.message();
        EXPECT_LT(millisecondsSince(started), 500.0) << url;
        EXPECT_FALSE(device.isOpen());
    }
    SerialDevice device;
    // A host under .invalid never resolves, and that failure is also reported as kNoSuchPort.
    platform::Status unresolved = device.open("rfc2217://no-such-host.invalid:2001");
    EXPECT_EQ(unresolved.code(), platform::kNoSuchPort) << unresolved.message();
    const int closedPort = testing_support::closedLoopbackPort();
    platform::Status refused = device.open("tcp://127.0.0.1:" + std::to_string(closedPort));
    // A refused connection reports the system's ECONNREFUSED as the status code, not a platform
    // code.
    EXPECT_EQ(refused.code(), ECONNREFUSED) << refused.message();
}

TEST(RemotePortOpen, ServersThatAreNoComPortServersFailTheOpenInTime) {
    {
        // A server that accepts and stays silent must fail the open with ETIMEDOUT after more than
        // 2.5 s and less than 4.5 s.
        LoopbackServer silent;  // accepts and says nothing
        SerialDevice device;
        const auto started = Clock::now();
        auto opened = openLater(device, silent.url("rfc2217"));
        ASSERT_TRUE(silent.accept());
        platform::Status status = opened.get();
        EXPECT_EQ(status.code(), ETIMEDOUT) << status.message();
        const double ms = millisecondsSince(started);
        EXPECT_GT(ms, 2500.0);
        EXPECT_LT(ms, 4500.0);
    }
    {
        LoopbackServer closesAtOnce;
        SerialDevice device;
        auto opened = openLater(device, closesAtOnce.url("rfc2217"));
        ASSERT_TRUE(closesAtOnce.accept());
        // A hang-up before any negotiation ends the open with kDeviceGone.
        closesAtOnce.hangUp();
        EXPECT_EQ(opened.get().code(), platform::kDeviceGone);
    }
    {
        LoopbackServer plainTelnet;
        SerialDevice device;
        auto opened = openLater(device, plainTelnet.url("rfc2217"));
        ASSERT_TRUE(plainTelnet.accept("\xff\xfe\x2c"));  // IAC DONT COM-PORT-OPTION
        EXPECT_EQ(opened.get().code(), platform::kRefused);
    }
}

TEST(RemotePortStream, UnknownTelnetIsNeverDataAndAnEndlessSubnegotiationClosesThePort) {
    LoopbackServer server;
    SerialDevice device;
    auto opened = openLater(device, server.url("rfc2217"));
    ASSERT_TRUE(server.accept(kAgreeComPort));
    ASSERT_TRUE(opened.get().ok());
    // NOP, a WILL of an option nobody knows, a subnegotiation of another
    // option, a doubled 0xFF among them.
    ASSERT_TRUE(server.send(std::string("a\xff\xf1" "b\xff\xfb\x63" "c\xff\xfa\x4d\x01\x02\xff\xf0"
                                        "d\xff\xff" "e", 19)));
    EXPECT_EQ(readFromDevice(device, 6), "abcd\xff" "e");

    // A subnegotiation of option 44 that starts and never ends must close the port with
    // kDeviceGone. It must not sit in the decoder and swallow the stream.
    ASSERT_TRUE(server.send("\xff\xfa\x2c\x65" + std::string(1000, 'x')));
    device.setEventMask(platform::kEventRxChar);
    auto event = std::async(std::launch::async, [&] { return device.waitEvent(); });
    const bool ended = event.wait_for(5s) == std::future_status::ready;
    if (!ended) device.close();  // releases the wait, so the test fails instead of hanging
    EXPECT_TRUE(ended) << "the stream was swallowed: no fault, no data";
    EXPECT_EQ(event.get().status().code(), platform::kDeviceGone) << "a fault, not swallowed data";
}

TEST(RemotePortStream, AServerThatNeverAnswersASettingDoesNotHangIt) {
    LoopbackServer server;
    SerialDevice device;
    auto opened = openLater(device, server.url("rfc2217"));
    ASSERT_TRUE(server.accept(kAgreeComPort));
    ASSERT_TRUE(opened.get().ok());
    const auto started = Clock::now();
    // When the server never answers, the configure is refused within 3.5 s instead of hanging.
    EXPECT_EQ(device.configure({9600, 8, Parity::None, StopBits::One}).code(), platform::kRefused);
    EXPECT_LT(millisecondsSince(started), 3500.0);
}

}  // namespace
}  // namespace remote_test
