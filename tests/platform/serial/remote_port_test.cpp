// SerialDevice on a remote port: against a real ser2net whose line is a
// pseudo-terminal, and against small servers of the test's own for what
// ser2net never does (raw TCP, broken Telnet, silence). Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "platform/serial/serial_device.h"
#include "tests/platform/serial/serial_test_helpers.h"
#include "tests/support/ser2net_server.h"

namespace serial_test {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::Result;
using platform::SerialDevice;
using platform::StopBits;
using testing_support::Ser2netServer;

// Everything from 0x00 to 0xFF, then runs of 0xFF of every length to 9:
// an escape that goes wrong shows as a lost, doubled or swallowed byte.
std::string awkwardBytes() {
    std::string out;
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
    for (int run = 1; run <= 9; ++run) out += std::string(static_cast<std::size_t>(run), '\xff') + "|";
    return out;
}

// Reads from the device until n bytes have come or the timeout passes.
std::string readFromDevice(SerialDevice& device, std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    while (got.size() < n && Clock::now() < deadline) {
        auto r = device.read(buffer, std::min(sizeof buffer, n - got.size()));
        if (!r) break;
        if (r.value() == 0) std::this_thread::sleep_for(1ms);
        got.append(buffer, r.value());
    }
    return got;
}

speed_t lineSpeed(int masterFd) {
    termios t{};
    // On Linux the master's termios calls reach the slave's settings, the
    // ones ser2net made.
    if (::tcgetattr(masterFd, &t) != 0) return 0;
    return ::cfgetospeed(&t);
}

// Waits until the pseudo-terminal's line shows the speed (ser2net applies a
// setting before it answers, but the test should not build on that).
bool waitForSpeed(int masterFd, speed_t speed, std::chrono::milliseconds timeout = 3s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (lineSpeed(masterFd) == speed) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class Ser2netPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::ser2netInstalled())
            << "ser2net is not installed (scripts/setup-deps.sh installs it)";
        server = std::make_unique<Ser2netServer>();
        ASSERT_TRUE(server->started()) << server->error();
        platform::Status opened = device.open(server->url());
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    std::unique_ptr<Ser2netServer> server;
    SerialDevice device;
};

TEST_F(Ser2netPort, LineSettingsReachTheServersLine) {
    const LineSettings fast{19200, 8, Parity::None, StopBits::One};
    platform::Status configured = device.configure(fast);
    ASSERT_TRUE(configured.ok()) << configured.message();
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B19200));
    EXPECT_EQ(device.currentSettings().value(), fast);

    platform::Status again = device.configure({115200, 8, Parity::None, StopBits::Two});
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B115200));
}

TEST_F(Ser2netPort, ASettingTheServerDoesNotTakeIsRefusedAndThePreviousOneRestored) {
    const LineSettings before{38400, 8, Parity::None, StopBits::One};
    ASSERT_TRUE(device.configure(before).ok());
    // ser2net leaves 1.5 stop bits unanswered: it cannot set them.
    const auto started = Clock::now();
    platform::Status refused = device.configure({2400, 5, Parity::None, StopBits::OneAndHalf});
    EXPECT_EQ(refused.code(), platform::kRefused) << refused.message();
    EXPECT_LT(millisecondsBetween(started, Clock::now()), 3000.0);
    EXPECT_EQ(device.currentSettings().value(), before);
    EXPECT_TRUE(waitForSpeed(server->line().masterFd(), B38400)) << "the rate sent first stays";
}

TEST_F(Ser2netPort, BytesBothWaysWithRunsOf0xFF) {
    const std::string sent = awkwardBytes();
    auto written = device.write(sent.data(), sent.size());
    ASSERT_TRUE(written.ok()) << written.status().message();
    EXPECT_EQ(written.value(), sent.size());
    EXPECT_EQ(server->line().readExactly(sent.size()), sent);

    const std::string incoming = awkwardBytes() + std::string(5000, '\xff') + "end";
    server->line().writeAll(incoming);
    EXPECT_EQ(readFromDevice(device, incoming.size()), incoming);
}

TEST_F(Ser2netPort, TheWatchersEventsComeAsFromATty) {
    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    auto waiting = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "nothing happened yet";
    server->line().writeAll("x");
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().value(), unsigned{platform::kEventRxChar});
    EXPECT_EQ(readFromDevice(device, 1), "x");

    ASSERT_TRUE(device.write("hello", 5).ok());
    auto txEmpty = device.waitEvent();
    ASSERT_TRUE(txEmpty.ok());
    EXPECT_EQ(txEmpty.value(), unsigned{platform::kEventTxEmpty});
    EXPECT_TRUE(device.outputDrained().value());

    // A changed mask ends a pending wait with 0, as on a tty.
    auto ended = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(ended.wait_for(100ms), std::future_status::timeout);
    device.setEventMask(platform::kEventRxChar);
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(ended.get().value(), 0u);
}

TEST_F(Ser2netPort, PurgeDropsWhatCameAndCloseEndsAPendingWait) {
    server->line().writeAll("stale");
    ASSERT_TRUE(waitForQueued(device, 5));
    ASSERT_TRUE(device.purge(true, true).ok());
    EXPECT_EQ(device.queued().value(), 0u);

    device.setEventMask(platform::kEventRxChar);
    auto waiting = std::async(std::launch::async, [&] { return device.waitEvent(); });
    ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    device.close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().status().code(), platform::kNotOpen);
}

TEST_F(Ser2netPort, AKilledServerIsAGoneDevice) {
    server->line().writeAll("last");
    ASSERT_TRUE(waitForQueued(device, 4));
    device.setEventMask(platform::kEventRxChar);
    server->kill();
    // What came before the end is still read, then every call says gone.
    EXPECT_EQ(readFromDevice(device, 4), "last");
    auto event = device.waitEvent();
    ASSERT_FALSE(event.ok());
    EXPECT_EQ(event.status().code(), platform::kDeviceGone) << event.status().message();
    EXPECT_EQ(device.queued().status().code(), platform::kDeviceGone);
    char c;
    EXPECT_EQ(device.read(&c, 1).status().code(), platform::kDeviceGone);
}

TEST_F(Ser2netPort, LineControlTravelsBySetControl) {
    // ser2net notifies the modem lines at once; a pty has none raised.
    Result<unsigned> lines = device.modemLines();
    ASSERT_TRUE(lines.ok()) << lines.status().message();
    EXPECT_EQ(lines.value(), platform::kLineDtr | platform::kLineRts);
    // A pty has no DTR: ser2net leaves the command unanswered, which is not
    // a failure; the line reads as asked. Every open sets both lines from
    // the window's thread, so the silence is not waited out for a second.
    const auto started = Clock::now();
    platform::Status dropped = device.setOutputLines(platform::kLineDtr, false);
    EXPECT_TRUE(dropped.ok()) << dropped.message();
    EXPECT_LT(millisecondsBetween(started, Clock::now()), 600.0);
    EXPECT_EQ(device.modemLines().value(), platform::kLineRts);
    EXPECT_TRUE(device.setBreak(true).ok());
    EXPECT_TRUE(device.setBreak(false).ok());

    LineSettings hardware{9600, 8, Parity::None, StopBits::One};
    hardware.flow = platform::FlowControl::RtsCts;
    platform::Status configured = device.configure(hardware);
    ASSERT_TRUE(configured.ok()) << configured.message();
    EXPECT_EQ(device.currentSettings().value().flow, platform::FlowControl::RtsCts);
    EXPECT_EQ(device.setOutputLines(platform::kLineRts, false).code(), platform::kRefused);
    hardware.flow = platform::FlowControl::XonXoff;
    EXPECT_TRUE(device.configure(hardware).ok());
    EXPECT_TRUE(device.setOutputLines(platform::kLineRts, false).ok());
}

// A listening socket on 127.0.0.1 whose one connection the test drives by hand.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() {
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    std::string url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    // Accepts the connection (waiting up to 5 s) and sends `greeting`.
    bool accept(const std::string& greeting = "") {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) != 1) return false;
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0 && send(greeting);
    }
    bool send(const std::string& bytes) {
        return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    std::string receive(std::size_t n) {
        std::string got;
        char buffer[4096];
        while (got.size() < n) {
            pollfd waiting{peer_, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) != 1) break;
            const ssize_t r = ::recv(peer_, buffer, std::min(sizeof buffer, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buffer, static_cast<std::size_t>(r));
        }
        return got;
    }
    // Whatever arrives within `quiet` of the last byte.
    std::string drain(std::chrono::milliseconds quiet = 300ms) {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd waiting{peer_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(quiet.count())) != 1) return got;
            const ssize_t r = ::recv(peer_, buffer, sizeof buffer, 0);
            if (r <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(r));
        }
    }
    void hangUp() {
        ::close(peer_);
        peer_ = -1;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// Opens `url` on a thread, so that the test can play the server meanwhile.
std::future<platform::Status> openLater(SerialDevice& device, const std::string& url) {
    return std::async(std::launch::async, [&device, url] { return device.open(url); });
}

const std::string kAgreeComPort = "\xff\xfd\x2c";  // IAC DO COM-PORT-OPTION

TEST(RawTcpPort, CarriesBytesOnlyAndTakesAnyLineSetting) {
    LoopbackServer server;
    SerialDevice device;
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

std::string comFrame(unsigned char code, std::string value) {
    return "\xff\xfa\x2c" + std::string(1, static_cast<char>(code)) + value + "\xff\xf0";
}

// Answers every com-port command as asked (code + 100, same value), but
// SET-CONTROL with what `control` makes of the value; runs until stopped.
class AnsweringServer {
public:
    explicit AnsweringServer(std::function<std::string(unsigned char)> control)
        : control_(std::move(control)) {}
    ~AnsweringServer() { stop(); }
    void start() {
        thread_ = std::thread([this] {
            std::string pending;
            while (!stopped_) {
                pending += server.drain(50ms);
                for (std::size_t at; (at = pending.find("\xff\xfa\x2c")) != std::string::npos;) {
                    const std::size_t end = pending.find("\xff\xf0", at);
                    if (end == std::string::npos) break;
                    const unsigned char code = static_cast<unsigned char>(pending[at + 3]);
                    std::string value = pending.substr(at + 4, end - at - 4);
                    if (code == 5) value = control_(static_cast<unsigned char>(value[0]));
                    if (!value.empty()) server.send(comFrame(code + 100, value));
                    pending.erase(0, end + 2);
                }
            }
        });
    }
    void stop() {
        stopped_ = true;
        if (thread_.joinable()) thread_.join();
    }
    LoopbackServer server;

private:
    std::function<std::string(unsigned char)> control_;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

TEST(RemotePortLines, AnswersOtherThanAskedAreRefused) {
    // DTR stays up whatever is asked; flow control is always none, and
    // XON/XOFF goes unanswered (it is then asked back).
    AnsweringServer answering([](unsigned char asked) {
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
    ASSERT_TRUE(server.accept(kAgreeComPort + comFrame(107, "\x30")));  // CTS and DSR up
    ASSERT_TRUE(opened.get().ok());
    using platform::kLineCts, platform::kLineDsr, platform::kLineDcd, platform::kLineDtr,
        platform::kLineRts;
    EXPECT_EQ(device.modemLines().value(), kLineDtr | kLineRts | kLineCts | kLineDsr);

    // A wait that does not end in time is ended by closing, so a failure
    // never leaves the test hanging on its thread.
    auto waitEndedBy = [&](const std::function<void()>& end) {
        auto waiting = std::async(std::launch::async, [&] { return device.waitModemChange(); });
        EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "a wait must wait";
        end();
        if (waiting.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end";
            device.close();
        }
        return waiting.get();
    };
    Result<unsigned> lines = waitEndedBy([&] { server.send(comFrame(107, "\xa9")); });  // DCD up, CTS down
    ASSERT_TRUE(lines.ok()) << lines.status().message();
    EXPECT_EQ(lines.value(), kLineDtr | kLineRts | kLineDsr | kLineDcd);
    EXPECT_EQ(waitEndedBy([&] { device.cancelModemWait(); }).status().code(), platform::kNotOpen);
    EXPECT_EQ(waitEndedBy([&] { device.close(); }).status().code(), platform::kNotOpen);
}

TEST(RawTcpPort, TakesLineCallsAndHasNoModemLines) {
    LoopbackServer server;
    SerialDevice device;
    ASSERT_TRUE(device.open(server.url("tcp")).ok());
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(device.setOutputLines(platform::kLineDtr | platform::kLineRts, false).ok());
    EXPECT_TRUE(device.setBreak(true).ok());
    LineSettings hardware{9600, 8, Parity::None, StopBits::One};
    hardware.flow = platform::FlowControl::RtsCts;
    EXPECT_TRUE(device.configure(hardware).ok());
    EXPECT_EQ(device.modemLines().status().code(), platform::kNoModemLines);
    auto waiting = std::async(std::launch::async, [&] { return device.waitModemChange(); });
    if (waiting.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "a raw TCP port waited for modem lines";
        device.close();
    }
    EXPECT_EQ(waiting.get().status().code(), platform::kNoModemLines);
    EXPECT_EQ(server.drain(), "") << "nothing but data goes to a raw TCP port";
}

TEST(RemotePortOpen, BadAddressesAreRefusedAtOnce) {
    for (const char* url : {"rfc2217://127.0.0.1", "tcp://127.0.0.1:0", "tcp://127.0.0.1:70000",
                            "tcp://[::1:2001"}) {
        SerialDevice device;
        const auto started = Clock::now();
        platform::Status status = device.open(url);
        EXPECT_EQ(status.code(), platform::kNoSuchPort) << url << ": " << status.message();
        EXPECT_LT(millisecondsBetween(started, Clock::now()), 500.0) << url;
        EXPECT_FALSE(device.isOpen());
    }
    SerialDevice device;
    platform::Status unresolved = device.open("rfc2217://no-such-host.invalid:2001");
    EXPECT_EQ(unresolved.code(), platform::kNoSuchPort) << unresolved.message();
    const int closedPort = testing_support::freeLoopbackPort();
    platform::Status refused = device.open("tcp://127.0.0.1:" + std::to_string(closedPort));
    EXPECT_EQ(refused.code(), ECONNREFUSED) << refused.message();
}

TEST(RemotePortOpen, ServersThatAreNoComPortServersFailTheOpenInTime) {
    {
        LoopbackServer silent;  // accepts and says nothing
        SerialDevice device;
        const auto started = Clock::now();
        auto opened = openLater(device, silent.url("rfc2217"));
        ASSERT_TRUE(silent.accept());
        platform::Status status = opened.get();
        EXPECT_EQ(status.code(), ETIMEDOUT) << status.message();
        const double ms = millisecondsBetween(started, Clock::now());
        EXPECT_GT(ms, 2500.0);
        EXPECT_LT(ms, 4500.0);
    }
    {
        LoopbackServer closesAtOnce;
        SerialDevice device;
        auto opened = openLater(device, closesAtOnce.url("rfc2217"));
        ASSERT_TRUE(closesAtOnce.accept());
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
    EXPECT_EQ(device.configure({9600, 8, Parity::None, StopBits::One}).code(), platform::kRefused);
    EXPECT_LT(millisecondsBetween(started, Clock::now()), 3500.0);
}

}  // namespace
}  // namespace serial_test
