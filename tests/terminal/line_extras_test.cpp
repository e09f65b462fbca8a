// Line control in the window: the port group's menu by mouse and keyboard,
// the modem-line pane following the lines, drivers without modem lines,
// and the extras file that keeps the choices.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/serial/driver_stand_in.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/extras_file.h"
#include "settings/settings_file.h"
#include "terminal/globals.h"
#include "terminal/line_extras.h"
#include "terminal/send_extras.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using platform::ModemStandIn;
using Request = platform::ModemStandIn::Request;
using namespace std::chrono_literals;

constexpr int kLinesPane = kSuffixPane;  // with no suffix shown

class LineExtrasTest : public TerminalTest {
protected:
    void TearDown() override {
        TerminalTest::TearDown();
        platform::installModemStandIn(nullptr);
    }
    std::shared_ptr<ModemStandIn> install(ModemStandIn::Kind kind = ModemStandIn::Kind::WaitsForChanges) {
        standIn_ = std::make_shared<ModemStandIn>(kind);
        platform::installModemStandIn(standIn_);
        return standIn_;
    }
    // Opens the port group's menu with the right button on control id and
    // clicks the entries named, one per menu level.
    std::vector<tk::testing::ShownMenuEntry> choose(int id, std::vector<std::string> path) {
        std::vector<tk::testing::ShownMenuEntry> top;
        for (std::size_t i = 0; i < path.size(); ++i) {
            tk::testing::WhenMenuShown([&, i] {
                if (i == 0) top = tk::testing::ShownMenuEntries();
                tk::testing::ClickMenuEntry(path[i]);
            });
        }
        tk::testing::RightClick(*dlg_, id);
        return top;
    }
    static const tk::testing::ShownMenuEntry* find(const std::vector<tk::testing::ShownMenuEntry>& menu,
                                                   const std::string& text) {
        for (const auto& e : menu)
            if (e.text == text) return &e;
        return nullptr;
    }
    static std::string fileText(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::shared_ptr<ModemStandIn> standIn_;
};

TEST_F(LineExtrasTest, MouseMenuOnThePortGroupDrivesTheLinesAndThePaneFollowsThem) {
    auto standIn = install();
    openDevice();
    EXPECT_EQ(g_statusBar.GetParts(), 4);
    auto top = choose(IDC_PORT, {"在状态栏显示控制线"});
    const std::vector<std::string> expected = {
        "DTR 有效", "RTS 有效", "发送复位脉冲 (DTR, 100 毫秒)", "发送中断信号 Break (250 毫秒)", "",
        "复位脉冲设置", "中断信号时长", "打开串口时 DTR 有效", "打开串口时 RTS 有效", "流控", "",
        "设备拔出后重新插入时自动打开", "在状态栏显示控制线", "",
        "添加远程串口...", "编辑远程串口...", "删除远程串口"};
    ASSERT_EQ(top.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(top[i].text, expected[i]);
    EXPECT_TRUE(top[0].checked && top[0].enabled);
    EXPECT_FALSE(top[12].checked);  // the pane not shown yet
    EXPECT_EQ(g_statusBar.GetParts(), 5);
    EXPECT_EQ(pane(kLinesPane), " CTS○ DSR○ DCD○ RI○ 流控:无");

    standIn->setInputLines(platform::kLineCts | platform::kLineDcd);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil(
        [&] { return pane(kLinesPane) == " CTS● DSR○ DCD● RI○ 流控:无"; }, 5000))
        << pane(kLinesPane);

    // DTR by hand from the open button's menu, then a pulse of 50 ms on both lines.
    choose(IDC_OPEN, {"DTR 有效"});
    EXPECT_EQ(standIn->outputLines(), platform::kLineRts);
    top = choose(IDC_OPEN, {"DTR 有效"});
    EXPECT_FALSE(top[0].checked);
    EXPECT_EQ(standIn->outputLines(), platform::kOutputLines);
    choose(IDC_PORT, {"复位脉冲设置", "DTR 和 RTS"});
    choose(IDC_PORT, {"复位脉冲设置", "50 毫秒"});
    const std::size_t before = standIn->requests().size();
    choose(IDC_PORT, {"发送复位脉冲 (DTR 和 RTS, 50 毫秒)"});
    ASSERT_TRUE(standIn->waitForRequests(before + 2, 5s));
    const auto requests = standIn->requests();
    EXPECT_EQ(requests[before].what, Request::Drop);
    EXPECT_EQ(requests[before].lines, platform::kOutputLines);
    EXPECT_EQ(requests[before + 1].what, Request::Raise);
    EXPECT_TRUE(boxTexts().empty());

    // The picture of the window with the pane and the menu open; wider, so
    // that the menu leaves the pane in sight, which stays at the right end.
    const tk::Rect window = dlg_->GetWindowRect();
    dlg_->SetWindowPos(nullptr, 0, 0, window.Width() + 200, window.Height(),
                       tk::SWP_NOMOVE | tk::SWP_NOZORDER);
    tk::testing::ProcessEvents();
    EXPECT_EQ(pane(kLinesPane), " CTS● DSR○ DCD● RI○ 流控:无");
    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string shot = std::string(SCREENSHOT_DIR) + "/terminal_line_control.png";
    tk::testing::WhenMenuShown([&] {
        EXPECT_TRUE(tk::testing::GrabWindow(*dlg_, shot));
        tk::testing::PressKey(tk::VK_ESCAPE);
    });
    tk::testing::RightClick(*dlg_, IDC_PORT);
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(LineExtrasTest, KeyboardChoosesFlowControlAndEscLeavesItAsItWas) {
    install();
    openDevice();
    tk::testing::Focus(*dlg_, IDC_PORT);
    std::vector<tk::testing::ShownMenuEntry> flows;
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('F'); });
    tk::testing::WhenMenuShown([&] {
        flows = tk::testing::ShownMenuEntries();
        tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_RETURN);
    });
    tk::testing::PressKey(tk::VK_F1 + 9, tk::MOD_SHIFT);
    ASSERT_EQ(flows.size(), 3u);
    EXPECT_TRUE(flows[0].checked);
    EXPECT_EQ(flows[1].text, "RTS/CTS 硬件流控");
    EXPECT_EQ(g_comPort.m_nFlowControl, 1);
    EXPECT_EQ(g_comPort.DeviceSettings().value().flow, platform::FlowControl::RtsCts);

    // Under RTS/CTS the driver drives RTS: its entry is disabled and says why.
    std::vector<tk::testing::ShownMenuEntry> top;
    tk::testing::WhenMenuShown([&] {
        top = tk::testing::ShownMenuEntries();
        tk::testing::PressKey('F');
    });
    tk::testing::WhenMenuShown([&] {
        tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_ESCAPE);
        tk::testing::PressKey(tk::VK_ESCAPE);
    });
    tk::testing::PressKey(tk::VK_APPS);
    ASSERT_GE(top.size(), 2u);
    EXPECT_FALSE(top[1].enabled);
    EXPECT_EQ(top[1].tip, "RTS/CTS 流控时 RTS 由驱动控制");
    EXPECT_EQ(g_comPort.m_nFlowControl, 1);
}

TEST_F(LineExtrasTest, APseudoTerminalShowsTheLinesDisabledWithTheReasonAndNoBox) {
    openDevice();  // no stand-in: the pty's own driver, without modem lines
    auto top = choose(IDC_PORT, {"在状态栏显示控制线"});
    for (const char* text : {"DTR 有效", "RTS 有效", "发送复位脉冲 (DTR, 100 毫秒)"}) {
        const auto* e = find(top, text);
        ASSERT_NE(e, nullptr) << text;
        EXPECT_FALSE(e->enabled) << text;
        EXPECT_EQ(e->tip, "此串口的驱动不支持控制线 (DTR/RTS)") << text;
    }
    EXPECT_EQ(pane(kLinesPane), " CTS DSR DCD RI: 未知 流控:无");
    tk::testing::RunEventLoopFor(300);
    EXPECT_TRUE(boxTexts().empty());
    // Closed, every entry that acts on the port says so.
    tk::testing::Click(*dlg_, IDC_OPEN);
    top = choose(IDC_OPEN, {"打开串口时 DTR 有效"});
    EXPECT_EQ(find(top, "发送中断信号 Break (250 毫秒)")->tip, "串口未打开");
    EXPECT_EQ(g_comPort.m_bDtrAtOpen, 0);
}

TEST_F(LineExtrasTest, ChoicesAreKeptInTheExtrasFileAndTheSettingsFileStaysAsItWas) {
    bind(9);
    start();
    stop();
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName)) << "no extra used, no file";
    const std::string settingsBefore = fileText(kSettingsFileName);

    start();
    choose(IDC_PORT, {"打开串口时 DTR 有效"});
    choose(IDC_PORT, {"中断信号时长", "1000 毫秒"});
    choose(IDC_PORT, {"在状态栏显示控制线"});
    stop();
    EXPECT_EQ(fileText(kSettingsFileName), settingsBefore);
    const ExtrasValues kept = ReadExtrasFile(kExtrasFileName);
    EXPECT_EQ(kept.dtrAtOpen, 0);
    EXPECT_EQ(kept.breakMs, 1000);
    EXPECT_EQ(kept.showLines, 1);

    // The next start opens the port with DTR dropped and shows the pane.
    auto standIn = install();
    start();
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(standIn->outputLines(), platform::kLineRts);
    EXPECT_EQ(g_statusBar.GetParts(), 5);
    auto top = choose(IDC_PORT, {"打开串口时 DTR 有效"});
    EXPECT_NE(find(top, "发送中断信号 Break (1000 毫秒)"), nullptr);
    stop();
    EXPECT_EQ(fileText(kSettingsFileName), settingsBefore);
}

}  // namespace
