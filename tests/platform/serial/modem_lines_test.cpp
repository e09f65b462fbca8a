// Flow control, modem lines and break of the serial device: on a plain
// pseudo-terminal (no modem lines) and through the modem-line stand-in.
#include <gtest/gtest.h>
#include <termios.h>

#include <future>
#include <thread>

#include "platform/serial/driver_stand_in.h"
#include "platform/serial/serial_device.h"
#include "tests/platform/serial/serial_test_helpers.h"

namespace {

using platform::FlowControl;
using platform::LineSettings;
using platform::ModemStandIn;
using platform::Parity;
using platform::StopBits;
using serial_test::OpenDevice;
using namespace std::chrono_literals;

// For each choice, the set bits must lie inside the mask that is cleared, and reading the set bits
// back must give the same choice.
TEST(FlowFlags, EachChoiceReadsBackAsItself) {
    for (FlowControl flow : {FlowControl::None, FlowControl::RtsCts, FlowControl::XonXoff}) {
        const platform::FlowFlags f = platform::flowFlags(flow);
        EXPECT_EQ(f.controlSet & ~f.controlMask, 0u);
        EXPECT_EQ(f.inputSet & ~f.inputMask, 0u);
        EXPECT_EQ(platform::flowFromFlags(f.controlSet, f.inputSet), flow);
    }
    // Only one direction of XON/XOFF is not the choice the device offers.
    EXPECT_EQ(platform::flowFromFlags(0, IXON), FlowControl::None);
    EXPECT_EQ(platform::flowFromFlags(0, IXOFF), FlowControl::None);
    // IXANY would let any received byte restart output, so the XON/XOFF choice must leave it off.
    EXPECT_EQ(platform::flowFlags(FlowControl::XonXoff).inputSet & IXANY, 0u);
}

class FlowControlTest : public OpenDevice {
protected:
    void TearDown() override { platform::installDriverStandIn({}); }
};

// Each flow choice is applied on top of the previous one, ending on None, so switching away from
// each handshake is checked too.
TEST_F(FlowControlTest, IsAppliedWithTheLineAndReadBack) {
    for (FlowControl flow : {FlowControl::RtsCts, FlowControl::XonXoff, FlowControl::None}) {
        LineSettings wanted{9600, 8, Parity::None, StopBits::One, flow};
        ASSERT_TRUE(device.configure(wanted).ok());
        EXPECT_EQ(device.currentSettings().value(), wanted) << static_cast<int>(flow);
    }
}

TEST_F(FlowControlTest, TheDriverSeesEachRequestAndADroppedOneIsRefused) {
    std::vector<FlowControl> seen;
    platform::installDriverStandIn([&](LineSettings s) {
        seen.push_back(s.flow);
        s.flow = FlowControl::None;  // a driver without handshake
        return s;
    });
    const LineSettings before{9600, 8, Parity::None, StopBits::One};
    ASSERT_TRUE(device.configure(before).ok());
    platform::Status status =
        device.configure({9600, 8, Parity::None, StopBits::One, FlowControl::RtsCts});
    EXPECT_EQ(status.code(), platform::kRefused);
    EXPECT_NE(status.message().find("flow control"), std::string::npos) << status.message();
    EXPECT_EQ(device.currentSettings().value(), before);
    EXPECT_EQ(seen, (std::vector<FlowControl>{FlowControl::None, FlowControl::RtsCts}));
}

// Either code is accepted for the wait, since a pseudo-terminal may answer it as having no lines
// or as being unable to wait.
TEST_F(OpenDevice, APseudoTerminalHasNoModemLines) {
    EXPECT_EQ(device.modemLines().status().code(), platform::kNoModemLines);
    EXPECT_EQ(device.setOutputLines(platform::kLineDtr, false).code(), platform::kNoModemLines);
    const int waitCode = device.waitModemChange().status().code();
    EXPECT_TRUE(waitCode == platform::kNoModemWait || waitCode == platform::kNoModemLines);
}

class ModemStandInTest : public OpenDevice {
protected:
    void install(ModemStandIn::Kind kind) {
        standIn = std::make_shared<ModemStandIn>(kind);
        platform::installModemStandIn(standIn);
    }
    void TearDown() override {
        device.close();
        platform::installModemStandIn(nullptr);
        platform::installDriverStandIn({});
    }
    std::shared_ptr<ModemStandIn> standIn;
};

// Dropping DTR alone leaves exactly RTS up, so both lines start raised and only the lines in the
// mask change. The four requests are two line changes and two break changes.
TEST_F(ModemStandInTest, OutputLinesAndBreakReachTheDriver) {
    install(ModemStandIn::Kind::WaitsForChanges);
    ASSERT_TRUE(device.setOutputLines(platform::kLineDtr, false).ok());
    EXPECT_EQ(standIn->outputLines(), platform::kLineRts);
    ASSERT_TRUE(device.setOutputLines(platform::kOutputLines, true).ok());
    EXPECT_EQ(standIn->outputLines(), platform::kOutputLines);
    ASSERT_TRUE(device.setBreak(true).ok());
    EXPECT_TRUE(standIn->breakOn());
    ASSERT_TRUE(device.setBreak(false).ok());
    EXPECT_FALSE(standIn->breakOn());
    EXPECT_EQ(standIn->requests().size(), 4u);
}

TEST_F(ModemStandInTest, RtsIsRefusedWhileRtsCtsFlowControlDrivesIt) {
    install(ModemStandIn::Kind::WaitsForChanges);
    ASSERT_TRUE(device.configure({9600, 8, Parity::None, StopBits::One, FlowControl::RtsCts}).ok());
    EXPECT_EQ(device.setOutputLines(platform::kLineRts, false).code(), platform::kRefused);
    EXPECT_TRUE(device.setOutputLines(platform::kLineDtr, false).ok());
    EXPECT_TRUE(standIn->requests().size() == 1u);
}

TEST_F(ModemStandInTest, AWaitEndsWithTheChangedLines) {
    install(ModemStandIn::Kind::WaitsForChanges);
    auto waited = std::async(std::launch::async, [&] { return device.waitModemChange(); });
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    standIn->setInputLines(platform::kLineCts | platform::kLineDcd);
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    platform::Result<unsigned> lines = waited.get();
    ASSERT_TRUE(lines.ok()) << lines.status().message();
    EXPECT_EQ(lines.value() & platform::kInputLines, platform::kLineCts | platform::kLineDcd);
}

// Cancel runs first. The second pass then waits again on the same device, which shows a cancel
// releases the wait without closing the port. Both ways of release end the wait with kNotOpen.
TEST_F(ModemStandInTest, CloseAndCancelReleaseAPendingWait) {
    install(ModemStandIn::Kind::WaitsForChanges);
    for (bool byClose : {false, true}) {
        auto waited = std::async(std::launch::async, [&] { return device.waitModemChange(); });
        EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
        if (byClose)
            device.close();
        else
            device.cancelModemWait();
        ASSERT_EQ(waited.wait_for(5s), std::future_status::ready) << byClose;
        EXPECT_EQ(waited.get().status().code(), platform::kNotOpen) << byClose;
    }
}

TEST_F(ModemStandInTest, DriversThatCannotWaitOrHaveNoLinesSaySo) {
    install(ModemStandIn::Kind::AskedOnly);
    EXPECT_EQ(device.waitModemChange().status().code(), platform::kNoModemWait);
    standIn->setInputLines(platform::kLineDsr);
    EXPECT_EQ(device.modemLines().value() & platform::kInputLines, platform::kLineDsr);

    install(ModemStandIn::Kind::NoModemLines);
    EXPECT_EQ(device.modemLines().status().code(), platform::kNoModemLines);
    EXPECT_EQ(device.setOutputLines(platform::kLineDtr, true).code(), platform::kNoModemLines);
    EXPECT_EQ(device.waitModemChange().status().code(), platform::kNoModemLines);
}

}  // namespace
