// The device simulator, run as its own process against a temporary bindings
// directory; the test plays the terminal on the bound pty slave.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/sim_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::bindingTarget;
using testing_support::PortFd;
using testing_support::readFile;
using testing_support::SimProcess;
using Clock = std::chrono::steady_clock;

// Each test gets a temporary directory whose "ports" folder is the bindings directory. The
// simulator links port N there as "comN".
class SimulatorTest : public ::testing::Test {
protected:
    std::string ports() const { return dir_.file("ports"); }
    std::string link(int com) const { return ports() + "/com" + std::to_string(com); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Starts the simulator and waits until it has bound the port; returns the
    // slave path it announced.
    std::string start(SimProcess& sim, int com) {
        // The simulator's first output line announces the binding as "COMn -> slave".
        // rfind(prefix, 0) == 0 tests that the line starts with the prefix, and a line no longer
        // than the prefix gives an empty slave path.
        std::string line = sim.readLine();
        std::string prefix = "COM" + std::to_string(com) + " -> ";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line << sim.stderrText();
        return line.size() > prefix.size() ? line.substr(prefix.size()) : "";
    }

    testing_support::TempDir dir_;
};

// Every byte value 0 to 255 in order, repeated times times: 4 gives 1024 bytes.
std::string allByteValues(int times) {
    std::string bytes;
    for (int t = 0; t < times; ++t)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST_F(SimulatorTest, BindsThePtyAndEchoesAcrossCloseAndReopen) {
    SimProcess sim({"--com", "5", "--echo"}, ports());
    std::string slave = start(sim, 5);
    EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(bindingTarget(link(5)), slave);

    const std::string sent = allByteValues(4);
    // The slave is opened and closed twice; the echo has to work again after the terminal's side
    // has been closed.
    for (int session = 0; session < 2; ++session) {
        PortFd port(slave);
        port.writeAll(sent);
        EXPECT_EQ(port.readExactly(sent.size()), sent) << "session " << session;
    }
}

TEST_F(SimulatorTest, GeneratorDeliversExactlyTheSavedBytesThenExits) {
    // These options save the generated bytes to gen.bin and make the simulator exit when they are
    // all sent. The same --exit-when-done without --bytes is one of the bad options rejected
    // further down.
    const std::size_t count = 300'000;
    SimProcess sim(
        {"--com", "7", "--generate", "0", "--pattern", "random", "--seed", "1234567", "--bytes",
         std::to_string(count), "--save-generated", file("gen.bin"), "--exit-when-done"},
        ports());
    PortFd port(start(sim, 7));
    std::string received = port.readExactly(count, 30s);
    EXPECT_EQ(sim.waitExit(), 0) << sim.stderrText();
    ASSERT_EQ(received.size(), count);
    EXPECT_EQ(received, readFile(file("gen.bin")));
    // splitmix64 seeded 1234567 first gives 6457827717110365317, sent least
    // significant byte first.
    std::uint64_t first = 0;
    // Received byte 0 becomes the least significant byte: i runs from 7 down to 0, and each step
    // shifts the value left by 8.
    for (int i = 7; i >= 0; --i) first = first << 8 | static_cast<unsigned char>(received[i]);
    EXPECT_EQ(first, 6457827717110365317ULL);
    EXPECT_EQ(port.readExactly(1, 200ms), "") << "nothing beyond --bytes";
    // Once the simulator has exited, its binding is gone.
    EXPECT_EQ(bindingTarget(link(7)), "");
}

TEST_F(SimulatorTest, PacedTextGeneratorKeepsItsRate) {
    // 10000 bytes at 20000 B/s take half a second; the bucket's 50 ms burst
    // and the settle time after open bound how early they can all be there.
    SimProcess sim({"--com", "9", "--generate", "20000", "--bytes", "10000", "--save-generated",
                    file("text.bin")},
                   ports());
    std::string slave = start(sim, 9);
    auto opened = Clock::now();
    PortFd port(slave);
    std::string received = port.readExactly(10000, 20s);
    auto elapsed = Clock::now() - opened;
    // 10000 bytes at 20000 B/s take 500 ms; the 50 ms burst allows them to arrive at 450 ms at the
    // earliest.
    EXPECT_GE(elapsed, 450ms);
    EXPECT_LE(elapsed, 5s);
    ASSERT_EQ(received.size(), 10000u);
    EXPECT_EQ(received, readFile(file("text.bin")));
    for (std::size_t at = 0; at + 74 <= received.size(); at += 74) {
        std::size_t line = at / 74;
        EXPECT_EQ(received[at], static_cast<char>(0x20 + line % 95)) << "line " << line;
        EXPECT_EQ(received.substr(at + 72, 2), "\r\n") << "line " << line;
    }
}

TEST_F(SimulatorTest, PeriodicLinesStartOnOpenAndKeepTheirInterval) {
    SimProcess sim({"--com", "11", "--line", "温度 25", "--every", "100"}, ports());
    std::string slave = start(sim, 11);
    // If lines were queued while the port was closed, the first read would return at once, before
    // the 50 ms checked below.
    std::this_thread::sleep_for(350ms);  // the port stays closed: nothing may pile up
    auto opened = Clock::now();
    PortFd port(slave);
    // The bytes the terminal reads are given one by one, and they differ from the bytes of the
    // UTF-8 argument.
    const std::string expected = "\xCE\xC2\xB6\xC8 25\r\n";
    std::vector<Clock::duration> arrivals;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(port.readExactly(expected.size(), 5s), expected) << "line " << i;
        arrivals.push_back(Clock::now() - opened);
    }
    EXPECT_GE(arrivals[0], 50ms) << "a line was sent before the port was opened";
    // Arrival 0 is measured from the open, so the mean is taken over the four gaps between
    // arrivals 1 and 5.
    auto meanInterval = (arrivals[5] - arrivals[1]) / 4;
    EXPECT_GE(meanInterval, 50ms);
    EXPECT_LE(meanInterval, 300ms);
}

TEST_F(SimulatorTest, RecordKeepsFlowingWhileTheGeneratorIsBlocked) {
    // The test never reads, so the full-speed generator fills the pty and
    // waits; what the test writes must still be read and recorded.
    SimProcess sim(
        {"--com", "13", "--generate", "0", "--start", "now", "--record", file("rec.bin")}, ports());
    PortFd port(start(sim, 13));
    // 1024 rounds of all 256 byte values make 262144 bytes written while the generator's output is
    // never read.
    const std::string sent = allByteValues(1024);
    port.writeAll(sent);
    auto deadline = Clock::now() + 10s;
    while (readFile(file("rec.bin")).size() < sent.size() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(readFile(file("rec.bin")), sent);
}

TEST_F(SimulatorTest, ClearsTheExclusiveFlagWhenTheTerminalCloses) {
    SimProcess sim({"--com", "15"}, ports());
    std::string slave = start(sim, 15);
    {
        PortFd terminal(slave);
        // The terminal sets the exclusive flag on its descriptor, and the closing brace closes
        // that descriptor.
        ASSERT_EQ(::ioctl(terminal.fd(), TIOCEXCL), 0);
    }
    // Without the simulator's help the flag would outlive the close (the
    // simulator's own descriptor keeps the tty) and refuse the next open.
    auto deadline = Clock::now() + 5s;
    // The flag starts at 1, so probes whose open fails keep the loop going until the simulator
    // clears the flag or 5 s pass.
    int exclusive = 1;
    while (exclusive != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        try {
            PortFd probe(slave);
            ::ioctl(probe.fd(), TIOCGEXCL, &exclusive);
        } catch (const std::runtime_error&) {  // EBUSY when not root
        }
    }
    EXPECT_EQ(exclusive, 0);
}

TEST_F(SimulatorTest, SignalRemovesTheBindingAndHangsUpThePort) {
    // Both signals must end the simulator with status 0, remove its link and hang up the slave.
    for (int signal : {SIGTERM, SIGINT}) {
        SimProcess sim({"--com", "17", "--echo"}, ports());
        PortFd port(start(sim, 17));
        sim.sendSignal(signal);
        EXPECT_EQ(sim.waitExit(), 0) << "signal " << signal << sim.stderrText();
        EXPECT_EQ(bindingTarget(link(17)), "");
        pollfd p{port.fd(), POLLIN, 0};
        // poll returns 1 when the single descriptor has events; POLLHUP among them shows the
        // hang-up.
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        EXPECT_TRUE(p.revents & POLLHUP) << "signal " << signal;
    }
}

TEST_F(SimulatorTest, ReplacesADanglingBindingButRefusesALiveOne) {
    // The link points to a pty that does not exist, so the simulator replaces it with its own.
    dir_.symlink("/dev/pts/no-such-pty", "ports/com20");
    SimProcess replacing({"--com", "20"}, ports());
    EXPECT_EQ(bindingTarget(link(20)), start(replacing, 20));

    // /dev/null exists, so this link counts as live: the simulator exits with 2, names com21 in
    // its message, and leaves the link as it was.
    dir_.symlink("/dev/null", "ports/com21");
    SimProcess refused({"--com", "21"}, ports());
    EXPECT_EQ(refused.waitExit(), 2);
    EXPECT_NE(refused.stderrText().find("com21"), std::string::npos);
    EXPECT_EQ(bindingTarget(link(21)), "/dev/null");
}

TEST_F(SimulatorTest, BadOptionsExitWithStatusTwoAndBindNothing) {
    // Each set of options has to exit with status 2 and a message: a missing or bad port number,
    // an unknown option, a value after --echo, --every without --line, --pattern without
    // --generate, a bad pattern or rate, --exit-when-done without --bytes, and an unknown --start
    // value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--com"},
        {"--com", "0"},
        {"--com", "129"},
        {"--com", "5x"},
        {"--com", "5", "--bogus"},
        {"--com", "5", "--every", "100"},
        {"--com", "5", "--line", "x", "--every", "0"},
        {"--com", "5", "--pattern", "random"},
        {"--com", "5", "--generate", "0", "--pattern", "zigzag"},
        {"--com", "5", "--generate", "-1"},
        {"--com", "5", "--generate", "0", "--exit-when-done"},
        {"--com", "5", "--start", "later"},
        {"--com", "5", "--echo=yes"},
    };
    for (const auto& args : cases) {
        std::string shown;
        // The options are joined into one line, so a failing check shows which set it was.
        for (const auto& arg : args) shown += arg + " ";
        SimProcess sim(args, ports());
        EXPECT_EQ(sim.waitExit(), 2) << shown;
        EXPECT_FALSE(sim.stderrText().empty()) << shown;
    }
    // None of the rejected runs may leave a com5 link behind.
    EXPECT_EQ(bindingTarget(link(5)), "");

    SimProcess help({"--help"}, ports());
    // --help prints the usage line and exits with 0, and binds no port.
    EXPECT_EQ(help.readLine().rfind("usage: telvarindo-sim --com N", 0), 0u);
    EXPECT_EQ(help.waitExit(), 0);
}

}  // namespace
