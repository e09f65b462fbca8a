// Line control of the port object on bound pseudo-terminals, with the
// serial layer's modem-line stand-in playing the driver's lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/serial/driver_stand_in.h"
#include "port/com_port.h"
#include "port/main_window_link.h"
#include "tests/port/port_fixture.h"

namespace {

using platform::FlowControl;
using platform::ModemStandIn;
using Request = platform::ModemStandIn::Request;
using namespace std::chrono_literals;

// Atomic, because the test thread reads it while notices may be posted from elsewhere.
std::atomic<int> g_lineNotices{0};
void CountLineNotices(unsigned message) {
    if (message == WM_PORT_LINES) ++g_lineNotices;
}

// A double, so fractions of a millisecond still count when a held time is compared with its
// bounds.
double MsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// How late a timed line change may come on a loaded 2-core machine.
constexpr double kLateMs = 150;

// Polls every 2 ms. It returns true as soon as done() holds, and false only once a check finds the
// deadline passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class LineControlTest : public PortTest {
protected:
    // Each test starts with no notices, the counter installed as the post, and COM5 bound.
    void SetUp() override {
        PortTest::SetUp();
        g_lineNotices = 0;
        SetMainWindowPost(&CountLineNotices);
        bind(5);
    }
    void TearDown() override {
        // The port is closed before the post and the modem driver are removed, so nothing of it
        // runs against them once they are gone.
        port.Close();
        SetMainWindowPost(nullptr);
        platform::installModemStandIn(nullptr);
        PortTest::TearDown();
    }
    // Shared, so the test keeps its own handle for reading requests and lines while the serial
    // layer uses the driver.
    std::shared_ptr<ModemStandIn> install(ModemStandIn::Kind kind = ModemStandIn::Kind::WaitsForChanges) {
        auto standIn = std::make_shared<ModemStandIn>(kind);
        platform::installModemStandIn(standIn);
        return standIn;
    }
    CComPort port;
};

TEST_F(LineControlTest, TheLinesTakeTheChosenStateAtOpen) {
    const struct {
        int dtr, rts;
    } choices[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (const auto& c : choices) {
        SCOPED_TRACE(::testing::Message() << "DTR " << c.dtr << " RTS " << c.rts);
        // A fresh driver for each choice, so its lines reflect only this open.
        auto standIn = install();
        port.m_bDtrAtOpen = c.dtr;
        port.m_bRtsAtOpen = c.rts;
        ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
        // For example, DTR 0 and RTS 1 expect kLineRts alone.
        const unsigned expected = (c.dtr ? platform::kLineDtr : 0u) | (c.rts ? platform::kLineRts : 0u);
        EXPECT_EQ(standIn->outputLines(), expected);
        EXPECT_EQ(port.OutputLines(), expected);
        port.Close();
    }
}

TEST_F(LineControlTest, RtsIsLeftToTheDriverUnderRtsCtsAndFlowControlReadsBack) {
    const FlowControl flows[] = {FlowControl::RtsCts, FlowControl::XonXoff, FlowControl::None};
    for (FlowControl flow : flows) {
        auto standIn = install();
        port.m_nFlowControl = static_cast<std::uint8_t>(flow);
        port.m_bRtsAtOpen = 0;
        ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
        EXPECT_EQ(port.DeviceSettings().value().flow, flow);
        // RTS was asked to drop, so the lines equal DTR alone unless RtsCts leaves RTS to the
        // driver. Under RtsCts, the refusal text is non-empty and setting RTS returns 0.
        const bool rtsAsked = standIn->outputLines() == platform::kLineDtr;
        EXPECT_EQ(rtsAsked, flow != FlowControl::RtsCts) << static_cast<int>(flow);
        EXPECT_EQ(port.OutputLinesRefusal(platform::kLineRts).empty(), flow != FlowControl::RtsCts);
        EXPECT_EQ(port.SetOutputLine(platform::kLineRts, 1), flow != FlowControl::RtsCts ? 1 : 0);
        port.Close();
    }
}

TEST_F(LineControlTest, APulseDropsTheLinesForItsLength) {
    const struct {
        unsigned lines, ms;
    } pulses[] = {{platform::kLineDtr, 100}, {platform::kLineRts, 30}, {platform::kOutputLines, 250}};
    for (const auto& p : pulses) {
        SCOPED_TRACE(::testing::Message() << "lines " << p.lines << " for " << p.ms << " ms");
        auto standIn = install();
        ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
        // Requests made by Open are counted, so the pulse's drop and raise are the next two.
        const std::size_t atOpen = standIn->requests().size();
        ASSERT_EQ(port.PulseLines(p.lines, p.ms), 1) << port.GetError();
        ASSERT_TRUE(standIn->waitForRequests(atOpen + 2, 5s));
        // Waiting for the action to finish ensures no further request follows the two checked.
        ASSERT_TRUE(WaitUntil([&] { return !port.LineActionBusy(); }));
        const auto requests = standIn->requests();
        ASSERT_EQ(requests.size(), atOpen + 2);
        const Request& drop = requests[atOpen];
        const Request& raise = requests[atOpen + 1];
        EXPECT_EQ(drop.what, Request::Drop);
        EXPECT_EQ(drop.lines, p.lines);
        EXPECT_EQ(raise.what, Request::Raise);
        EXPECT_EQ(raise.lines, p.lines);
        const double held = MsBetween(drop.at, raise.at);
        // For example, a 30 ms pulse must hold at least 30 ms and under 180 ms.
        EXPECT_GE(held, p.ms);
        EXPECT_LT(held, p.ms + kLateMs);
        // The raise leaves both lines up again, as the open left them.
        EXPECT_EQ(standIn->outputLines(), platform::kOutputLines);
        EXPECT_EQ(port.OutputLines(), platform::kOutputLines);
        port.Close();
    }
}

TEST_F(LineControlTest, ABreakLastsItsLength) {
    auto standIn = install();
    ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
    const std::size_t atOpen = standIn->requests().size();
    ASSERT_EQ(port.SendBreak(kDefaultBreakMs), 1) << port.GetError();
    ASSERT_TRUE(standIn->waitForRequests(atOpen + 2, 5s));
    const auto requests = standIn->requests();
    EXPECT_EQ(requests[atOpen].what, Request::BreakOn);
    EXPECT_EQ(requests[atOpen + 1].what, Request::BreakOff);
    const double held = MsBetween(requests[atOpen].at, requests[atOpen + 1].at);
    EXPECT_GE(held, kDefaultBreakMs);
    EXPECT_LT(held, kDefaultBreakMs + kLateMs);
    EXPECT_FALSE(standIn->breakOn());
}

TEST_F(LineControlTest, LengthsOutOfBoundsAndASecondActionAreRefused) {
    auto standIn = install();
    // Before Open, a break is refused with the not-open text.
    EXPECT_EQ(port.SendBreak(100), 0);
    EXPECT_EQ(port.GetError(), "串口未打开!");
    ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
    const std::size_t atOpen = standIn->requests().size();
    EXPECT_EQ(port.PulseLines(platform::kLineDtr, 0), 0);
    EXPECT_EQ(port.GetError(), "脉冲时长应为 1~10000 毫秒!");
    EXPECT_EQ(port.PulseLines(platform::kLineDtr, 60000), 0);
    EXPECT_EQ(port.GetError(), "脉冲时长应为 1~10000 毫秒!");
    EXPECT_EQ(port.SendBreak(0), 0);
    EXPECT_EQ(port.GetError(), "中断信号时长应为 1~10000 毫秒!");
    // A pulse with no lines is refused too. Nothing refused here reaches the driver.
    EXPECT_EQ(port.PulseLines(0, 100), 0);
    EXPECT_EQ(standIn->requests().size(), atOpen);

    // A 5000 ms pulse occupies the single action slot, so a break is refused meanwhile. Close must
    // end the pulse within 2000 ms and clear the busy flag.
    ASSERT_EQ(port.PulseLines(platform::kLineDtr, 5000), 1);
    EXPECT_EQ(port.SendBreak(100), 0);
    EXPECT_EQ(port.GetError(), "上一个脉冲或中断信号尚未结束!");
    // Close cuts a long pulse short instead of waiting it out.
    const auto before = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(MsBetween(before, std::chrono::steady_clock::now()), 2000);
    EXPECT_EQ(port.LineActionBusy(), 0);
}

TEST_F(LineControlTest, TheIndicatorsFollowEveryChange) {
    // Both drivers: one that waits for changes and one that is only asked.
    for (auto kind : {ModemStandIn::Kind::WaitsForChanges, ModemStandIn::Kind::AskedOnly}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto standIn = install(kind);
        g_lineNotices = 0;
        ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
        // Lines start at 0. Each change, ending back at 0, must appear in ModemLines and bring at
        // least one new notice.
        ASSERT_TRUE(WaitUntil([&] { return port.ModemLines() == 0; }));
        const unsigned changes[] = {platform::kLineCts | platform::kLineDsr, platform::kLineDcd,
                                    platform::kLineRi | platform::kLineCts, 0};
        for (unsigned lines : changes) {
            const int noticesBefore = g_lineNotices;
            standIn->setInputLines(lines);
            EXPECT_TRUE(WaitUntil([&] { return port.ModemLines() == static_cast<int>(lines); }))
                << lines;
            EXPECT_TRUE(WaitUntil([&] { return g_lineNotices > noticesBefore; })) << lines;
        }
        port.Close();
        // After Close, ModemLines reports kLinesUnknown.
        EXPECT_EQ(port.ModemLines(), CComPort::kLinesUnknown);
    }
}

TEST_F(LineControlTest, ADriverThatIsOnlyAskedIsAskedAtMostTenTimesASecondWhileOpen) {
    auto standIn = install(ModemStandIn::Kind::AskedOnly);
    ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
    const std::size_t atStart = standIn->reads();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    const std::size_t reads = standIn->reads() - atStart;
    const double elapsed = MsBetween(start, std::chrono::steady_clock::now());
    // At most one read per kLineLookMs of elapsed time, plus one. At least 2 reads show the asking
    // runs; no reads for 250 ms after Close show it stopped.
    EXPECT_LE(reads, static_cast<std::size_t>(elapsed / kLineLookMs) + 1);
    EXPECT_GE(reads, 2u);
    port.Close();
    const std::size_t afterClose = standIn->reads();
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(standIn->reads(), afterClose);
}

TEST_F(LineControlTest, ADriverWithoutModemLinesOpensAndSaysWhyTheLinesCannotBeSet) {
    auto standIn = install(ModemStandIn::Kind::NoModemLines);
    for (int dtr : {1, 0}) {
        port.m_bDtrAtOpen = dtr;
        // Opens with DTR at 1 and at 0.
        ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
        EXPECT_EQ(port.ModemLines(), CComPort::kLinesUnknown);
        const std::string reason = port.OutputLinesRefusal(platform::kLineDtr);
        EXPECT_EQ(reason, "此串口的驱动不支持控制线 (DTR/RTS)");
        // SetOutputLine and PulseLines are refused, and the error is the same reason the refusal
        // text gives.
        EXPECT_EQ(port.SetOutputLine(platform::kLineDtr, 1), 0);
        EXPECT_EQ(port.PulseLines(platform::kLineDtr, 100), 0);
        EXPECT_EQ(port.GetError(), reason);
        port.Close();
    }
    // Plain pseudo-terminals, without the stand-in, are such drivers too.
    platform::installModemStandIn(nullptr);
    // A plain pty with no driver installed also gives a refusal text and unknown lines.
    ASSERT_EQ(port.Open("COM5"), 1) << port.GetError();
    EXPECT_FALSE(port.OutputLinesRefusal(platform::kLineDtr).empty());
    EXPECT_EQ(port.ModemLines(), CComPort::kLinesUnknown);
}

}  // namespace
