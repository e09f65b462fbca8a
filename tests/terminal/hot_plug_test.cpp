// Ports that come and go while the window runs: the port list, the panes,
// the loss of the port in use (by a notice or by a hang-up), notices while
// the loss's box is up, the simulator ended, and the port list's tooltips.
//
// Notices are driven through PostDeviceNotice, what the window's device
// watcher calls; the watcher itself runs too, and its later notices of the
// same changes find nothing left to do.
#include "terminal/hot_plug.h"
#include "terminal/line_extras.h"

#include <signal.h>

#include <array>
#include <filesystem>

#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/support/sim_process.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DeviceChange;
using Entries = std::vector<std::string>;

class HotPlugTest : public TerminalTest {
protected:
    void notice(DeviceChange change) {
        PostDeviceNotice(dlg_->GetSafeHwnd(), change);
        tk::testing::ProcessEvents();
    }
    Entries entries() const {
        Entries list;
        for (int i = 0; i < dlg_->m_comboPort.GetCount(); ++i)
            list.push_back(dlg_->m_comboPort.GetLBText(i));
        return list;
    }
    int selected() const { return dlg_->m_comboPort.GetCurSel(); }
    bool iconShowsClosed() const {
        auto* icon = dynamic_cast<tk::StaticIcon*>(dlg_->GetDlgItem(IDC_PORT_STATE));
        return icon && icon->GetIcon() == dlg_->m_hIconClosed;
    }
    // The adapter pulled: the device hangs up and its node goes.
    void pull(int number, testing_support::PtyPair& device) {
        device.closeMaster();
        ports_->unbind(number);
    }
    std::array<std::uint32_t, 4> portBits() const {
        return {dlg_->m_portBits[0], dlg_->m_portBits[1], dlg_->m_portBits[2], dlg_->m_portBits[3]};
    }
};

TEST_F(HotPlugTest, ArrivalsAreAppendedInTheirOrderAndNamed) {
    bind(3);
    start();
    bind(5);
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), (Entries{"COM3", "COM5"}));
    EXPECT_EQ(pane(kMessagePane), "发现新串口:COM5 ");
    EXPECT_EQ(dlg_->m_nPortCount, 2);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
    EXPECT_EQ(g_comPort.IsOpen(), 1);

    // Several at once: after the ports listed, in ascending number; the
    // pane names them all. Beyond the first word of the bitmap too.
    bind(40);
    bind(2);
    bind(1);
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), (Entries{"COM3", "COM5", "COM1", "COM2", "COM40"}));
    EXPECT_EQ(pane(kMessagePane), "发现新串口:COM1 COM2 COM40 ");
    EXPECT_EQ(dlg_->m_nPortCount, 5);
    EXPECT_EQ(portBits(), (std::array<std::uint32_t, 4>{0b10111, 1u << 7, 0, 0}));

    // Nothing new: the pane stays as it is.
    g_statusBar.SetText(kMessagePane, "as it was");
    notice(DeviceChange::Arrival);
    EXPECT_EQ(pane(kMessagePane), "as it was");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(HotPlugTest, AnUnusedPortLeavingKeepsTheSelectionOnItsPort) {
    bind(3);
    bind(5);
    bind(7);
    start();
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 2);
    ASSERT_EQ(g_comPort.m_strPortName, "COM7");
    ports_->unbind(5);
    ports_->unbind(3);
    notice(DeviceChange::Removal);
    EXPECT_EQ(entries(), (Entries{"COM7"}));
    EXPECT_EQ(pane(kMessagePane), "串口被卸载:COM3 COM5 ");
    EXPECT_EQ(selected(), 0);  // moved along with the deletions before it
    EXPECT_EQ(g_comPort.m_strPortName, "COM7");
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(pane(kPortPane), " COM7 已打开");
    EXPECT_EQ(dlg_->m_nPortCount, 1);
    EXPECT_EQ(dlg_->m_nPortSel, 2);  // the user's last choice, as stored at exit
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(HotPlugTest, ThePortInUseLeaving) {
    struct Case {
        const char* what;
        bool open;
        bool hangUp;  // the device hangs up before the notice comes
    } cases[] = {
        {"open, its node removed", true, false},
        {"open, the device hung up and removed", true, true},
        {"selected but closed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bind(3);
        auto& device = bind(5);
        start();
        tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
        if (!c.open) tk::testing::Click(*dlg_, IDC_OPEN);
        ASSERT_EQ(g_comPort.IsOpen(), c.open ? 1 : 0);
        tk::modal_seam::ClearRecords();

        if (c.hangUp) {
            pull(5, device);
            // The port's watcher tells the window; no device notice needed.
            EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 2000));
        } else {
            ports_->unbind(5);
            notice(DeviceChange::Removal);
        }
        EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
        EXPECT_EQ(selected(), 0);
        EXPECT_EQ(g_comPort.m_strPortName, "COM3");
        EXPECT_EQ(g_comPort.IsOpen(), 0);
        EXPECT_EQ(text(IDC_OPEN), "打开串口");
        EXPECT_EQ(pane(kPortPane), " COM3 已关闭");
        EXPECT_TRUE(iconShowsClosed());
        EXPECT_EQ(entries(), Entries{"COM3"});
        EXPECT_EQ(pane(kMessagePane), "串口被卸载:COM5 ");

        // The same removal told again (the watcher's own notice) adds nothing.
        notice(DeviceChange::Removal);
        EXPECT_EQ(boxTexts().size(), 1u);
        stop();
        ports_ = std::make_unique<testing_support::BoundPorts>(*roots_);
        tk::modal_seam::ClearRecords();
    }
}

TEST_F(HotPlugTest, TheFirstEntryLeavingWhileInUseLeavesNoSelection) {
    bind(3);
    bind(5);
    start();
    ASSERT_EQ(g_comPort.m_strPortName, "COM3");
    ports_->unbind(3);
    notice(DeviceChange::Removal);
    EXPECT_EQ(entries(), Entries{"COM5"});
    EXPECT_EQ(selected(), tk::CB_ERR);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
    EXPECT_EQ(pane(kPortPane), " COM3 已关闭");
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});

    // Still named, it is not there to open.
    tk::testing::Click(*dlg_, IDC_OPEN);
    EXPECT_EQ(boxTexts(), (Entries{"当前串口已被卸载！", "当前串口不存在!"}));
    EXPECT_EQ(pane(kPortPane), " COM3 打开失败");
}

TEST_F(HotPlugTest, AHangUpOfAPortThatStaysIsTheLossOfThePortInUseToldOnce) {
    // An adapter that drops and comes back at once: the rescan still finds
    // its port, but the open descriptor is dead.
    auto& device = bind(3);
    bind(5);
    start();
    ASSERT_EQ(g_comPort.m_strPortName, "COM3");
    device.closeMaster();
    bind(3);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 2000));
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(entries(), (Entries{"COM3", "COM5"}));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(pane(kPortPane), " COM3 已关闭");
    notice(DeviceChange::Removal);  // finds nothing gone
    EXPECT_EQ(entries(), (Entries{"COM3", "COM5"}));

    // Its removal when it does go is not told twice.
    ports_->unbind(3);
    notice(DeviceChange::Removal);
    EXPECT_EQ(entries(), Entries{"COM5"});
    EXPECT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");

    // That loss is over once handled: the port, still the named one, comes
    // and goes again, and this time its going is told.
    bind(3);
    notice(DeviceChange::Arrival);
    ports_->unbind(3);
    notice(DeviceChange::Removal);
    EXPECT_EQ(boxTexts().size(), 2u);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, "COM5");

    // Back again, opened, and pulled once more: told again.
    auto& third = bind(3);
    notice(DeviceChange::Arrival);
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.m_strPortName, "COM3");
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    settle();
    third.writeAll("ok");
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.m_nRxTotal == 2; }, 2000));
    pull(3, third);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return boxTexts().size() == 3; }, 2000));
    EXPECT_EQ(entries(), Entries{"COM5"});
}

TEST_F(HotPlugTest, AHungUpPortPickedAgainWithoutOpeningIsLostAgainWhenRemoved) {
    bind(3);
    auto& device = bind(5);
    start();
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    ASSERT_EQ(g_comPort.m_strPortName, "COM5");
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    device.closeMaster();
    bind(5);  // back at once: the port stays listed
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 2000));
    ASSERT_EQ(g_comPort.m_strPortName, "COM3");

    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);  // picked, not opened
    ASSERT_EQ(g_comPort.m_strPortName, "COM5");
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    ports_->unbind(5);
    notice(DeviceChange::Removal);
    EXPECT_EQ(boxTexts(), (Entries{"当前串口已被卸载！", "当前串口已被卸载！"}));
    EXPECT_EQ(entries(), Entries{"COM3"});
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
    EXPECT_EQ(pane(kPortPane), " COM3 已关闭");
}

TEST_F(HotPlugTest, AStartWithNoPortSaysSoAndAPortPluggedInLaterOpensWithTheButton) {
    start();
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(pane(kPortPane), " 未发现串口");
    tk::testing::Click(*dlg_, IDC_OPEN);  // still nothing to open
    EXPECT_EQ(boxTexts(), Entries{"未发现串口!"});
    EXPECT_EQ(pane(kPortPane), " 未发现串口");
    tk::modal_seam::ClearRecords();

    bind(4);
    notice(DeviceChange::Arrival);
    tk::testing::Click(*dlg_, IDC_OPEN);
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(g_comPort.m_strPortName, "COM4");
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(dlg_->m_nPortSel, 0);
    EXPECT_EQ(pane(kPortPane), " COM4 已打开");
    EXPECT_EQ(text(IDC_OPEN), "关闭串口");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(HotPlugTest, ArrivalIntoAnEmptyListSelectsNothing) {
    start();
    tk::modal_seam::ClearRecords();
    bind(4);
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), Entries{"COM4"});
    EXPECT_EQ(selected(), tk::CB_ERR);
    EXPECT_EQ(g_comPort.m_strPortName, "");
    EXPECT_EQ(pane(kMessagePane), "发现新串口:COM4 ");
    EXPECT_EQ(dlg_->m_nPortCount, 1);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(HotPlugTest, Com1AndCom10AreToldApart) {
    bind(10);
    start();
    ASSERT_EQ(g_comPort.m_strPortName, "COM10");
    bind(1);
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), (Entries{"COM10", "COM1"}));
    ports_->unbind(1);
    notice(DeviceChange::Removal);
    EXPECT_EQ(entries(), Entries{"COM10"});
    EXPECT_EQ(pane(kMessagePane), "串口被卸载:COM1 ");
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(HotPlugTest, OtherNoticesChangeNothing) {
    bind(3);
    start();
    bind(5);
    g_statusBar.SetText(kMessagePane, "as it was");
    tk::DevBroadcastHdr volume{sizeof(tk::DevBroadcastHdr), 2, 0};
    tk::DevBroadcastHdr port{sizeof(tk::DevBroadcastHdr), tk::DBT_DEVTYP_PORT, 0};
    struct Case {
        unsigned event;
        const tk::DevBroadcastHdr* header;
    } cases[] = {
        {tk::DBT_DEVICEARRIVAL, &volume},
        {tk::DBT_DEVICEREMOVECOMPLETE, &volume},
        {tk::DBT_DEVICEARRIVAL, nullptr},
        {0x0007, &port},  // nodes changed
        {0x8001, &port},  // a removal asked for, not done
    };
    // Sent, not posted: each is handled before the watcher's own notice of
    // COM5 could come.
    for (const Case& c : cases) {
        EXPECT_EQ(
            dlg_->SendMessage(tk::WM_DEVICECHANGE, c.event, reinterpret_cast<tk::LParam>(c.header)),
            0);
        EXPECT_EQ(entries(), Entries{"COM3"}) << c.event;
    }
    EXPECT_EQ(pane(kMessagePane), "as it was");
}

TEST_F(HotPlugTest, AnAdapterSwappedWithinOneRescanIsListed) {
    bind(3);
    bind(5);
    start();
    ports_->unbind(5);
    bind(6);
    notice(DeviceChange::Removal);
    EXPECT_EQ(entries(), Entries{"COM3"});
    EXPECT_EQ(pane(kMessagePane), "串口被卸载:COM5 ");
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), (Entries{"COM3", "COM6"}));
    EXPECT_EQ(pane(kMessagePane), "发现新串口:COM6 ");
    EXPECT_EQ(portBits(), (std::array<std::uint32_t, 4>{0b100100, 0, 0, 0}));
}

TEST_F(HotPlugTest, TheWatcherBringsChangesWithoutHelp) {
    bind(3);
    start();
    bind(5);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return entries().size() == 2; }, 5000));
    ports_->unbind(3);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 5000));
    EXPECT_EQ(entries(), Entries{"COM5"});
    EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
}

TEST_F(HotPlugTest, BadEntriesAndStormsLeaveTheListRight) {
    bind(3);
    start();
    const auto& dir = roots_->root();
    std::vector<std::string> made;
    auto link = [&](const std::string& target, const std::string& name) {
        dir.symlink(target, "ports/" + name);
        made.push_back(dir.file("ports/" + name));
    };
    link(dir.file("nowhere"), "com20");      // points nowhere
    link(dir.file("ports/com21"), "com21");  // a loop onto itself
    dir.write("plain", "not a device");
    link(dir.file("plain"), "com22");  // a regular file
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), Entries{"COM3"});

    // 200 devices at once: COM1 to COM128 can be listed, the rest not.
    std::vector<std::unique_ptr<testing_support::PtyPair>> many;
    Entries expected{"COM3"};
    for (int n = 1; n <= 200; ++n) {
        if (n == 3 || (n >= 20 && n <= 22)) continue;
        many.push_back(std::make_unique<testing_support::PtyPair>());
        link(many.back()->slavePath(), "com" + std::to_string(n));
        if (n <= 128) expected.push_back("COM" + std::to_string(n));
    }
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(dlg_->m_nPortCount, 125);
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");

    // All of them gone at once, and one that comes and goes within a
    // millisecond before its notices are handled.
    for (const auto& path : made) fs::remove(path);
    many.clear();
    auto& brief = bind(60);
    ports_->unbind(60);
    brief.closeMaster();
    notice(DeviceChange::Removal);
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), Entries{"COM3"});
    EXPECT_EQ(dlg_->m_nPortCount, 1);
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    EXPECT_TRUE(boxTexts().empty());
    // The window's own watcher, which saw all of it, agrees.
    tk::testing::RunEventLoopFor(600);
    EXPECT_EQ(entries(), Entries{"COM3"});
}

// Real message boxes: the box runs its own message loop, in which the
// window goes on handling device notices.
class HotPlugBoxTest : public HotPlugTest {
protected:
    void SetUp() override {
        HotPlugTest::SetUp();
        bind(3);
        device_ = &bind(5);
        bind(8);
        start();
        tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
        tk::modal_seam::EnableTestMode(false);
    }
    void TearDown() override {
        tk::modal_seam::EnableTestMode(true);
        HotPlugTest::TearDown();
    }
    testing_support::PtyPair* device_ = nullptr;
};

TEST_F(HotPlugBoxTest, NoticesAreHandledWhileTheLossIsShown) {
    ASSERT_EQ(g_comPort.m_strPortName, "COM5");
    std::string boxText;
    Entries listedMeanwhile;
    std::string paneMeanwhile;
    bool boxStillUp = false;
    tk::testing::WhenModalShown([&] {
        boxText = tk::testing::ModalText();
        bind(7);
        ports_->unbind(8);
        notice(DeviceChange::Arrival);
        notice(DeviceChange::Removal);  // COM8; COM5 is not handled again
        tk::testing::ProcessEventsUntil([&] { return entries().size() == 2; }, 2000);
        listedMeanwhile = entries();
        paneMeanwhile = pane(kMessagePane);
        boxStillUp = tk::testing::ModalText() == boxText;
        tk::testing::PressKey(tk::VK_RETURN);
    });
    pull(5, *device_);
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxText.empty(); }, 3000));
    EXPECT_EQ(boxText, "当前串口已被卸载！");
    EXPECT_EQ(listedMeanwhile, (Entries{"COM3", "COM7"}));
    EXPECT_EQ(paneMeanwhile, "串口被卸载:COM8 ");
    EXPECT_TRUE(boxStillUp);
    EXPECT_EQ(tk::testing::ModalText(), "");
    EXPECT_EQ(g_comPort.m_strPortName, "COM3");
}

TEST_F(HotPlugBoxTest, APullWithTheSaveDialogOpen) {
    std::string boxText;
    bool dialogCancelled = false;
    tk::testing::WhenModalShown([&] { pull(5, *device_); });  // the save dialog
    tk::testing::WhenModalShown([&] {                         // the loss, over it
        boxText = tk::testing::ModalText();
        tk::testing::PressKey(tk::VK_RETURN);
    });
    tk::testing::WhenModalShown([&] {  // the save dialog again
        dialogCancelled = true;
        tk::testing::PressKey(tk::VK_ESCAPE);
    });
    tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
    EXPECT_EQ(boxText, "当前串口已被卸载！");
    EXPECT_TRUE(dialogCancelled);
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(entries(), (Entries{"COM3", "COM8"}));
}

// The simulator's end is a pull, whether it removes its binding (Ctrl+C)
// or is killed and cannot (kill -9).
TEST_F(HotPlugTest, TheSimulatorEndedIsAPull) {
    for (int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        testing_support::SimProcess sim({"--com", "12", "--echo"}, roots_->bindingsDir());
        ASSERT_NE(sim.readLine(), "");
        start();
        ASSERT_EQ(g_comPort.m_strPortName, "COM12");
        ASSERT_EQ(g_comPort.IsOpen(), 1);
        sim.sendSignal(signal);
        ASSERT_TRUE(sim.waitEnded());
        EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 3000));
        EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
        EXPECT_EQ(g_comPort.IsOpen(), 0);
        EXPECT_EQ(entries(), Entries{});
        EXPECT_EQ(pane(kMessagePane), "串口被卸载:COM12 ");
        stop();
        std::error_code ignored;
        fs::remove(roots_->bindingsDir() + "/com12", ignored);  // left by kill -9
        tk::modal_seam::ClearRecords();
    }
}

// ------------------------------------------------------------------ tooltips

// A USB adapter in the private sysfs, its node a pseudo-terminal.
class UsbAdapter {
public:
    UsbAdapter(const testing_support::PrivateDeviceRoots& roots, const std::string& tty,
               const std::string& busPort, const std::string& serial)
        : roots_(roots), tty_(tty), usbDevice_("sys/devices/pci0000:00/usb1/" + busPort) {
        const auto& dir = roots.root();
        dir.write(usbDevice_ + "/idVendor", "0403\n");
        dir.write(usbDevice_ + "/manufacturer", "FTDI\n");
        dir.write(usbDevice_ + "/product", "FT232R USB UART\n");
        dir.write(usbDevice_ + "/serial", serial + "\n");
        const std::string port = usbDevice_ + "/" + busPort + ":1.0/" + tty;
        dir.mkdir(port);
        dir.mkdir("sys/class/tty/" + tty);
        dir.symlink(dir.file(port), "sys/class/tty/" + tty + "/device");
        dir.symlink(pty_.slavePath(), "dev/" + tty);
    }
    ~UsbAdapter() { unplug(); }
    void unplug() {
        std::error_code ignored;
        fs::remove(roots_.root().file("dev/" + tty_), ignored);
        fs::remove_all(roots_.root().file("sys/class/tty/" + tty_), ignored);
        fs::remove_all(roots_.root().file(usbDevice_), ignored);
    }
    std::string nodePath() const { return roots_.root().file("dev/" + tty_); }

private:
    const testing_support::PrivateDeviceRoots& roots_;
    std::string tty_;
    std::string usbDevice_;
    testing_support::PtyPair pty_;
};

TEST(PortTip, NamesTheDeviceAndWhatUsbTellsOfIt) {
    platform::PortEntry usb{33, "COM33", "/dev/ttyUSB0", "", {"FTDI", "FT232R", "A5", "1-2.3"}};
    EXPECT_EQ(PortTipText(usb),
              "/dev/ttyUSB0\n厂商: FTDI\n产品: FT232R\n序列号: A5\nUSB 端口: 1-2.3");
    platform::PortEntry partial{34, "COM34", "/dev/ttyUSB1", "", {"", "USB Serial", "", "1-4"}};
    EXPECT_EQ(PortTipText(partial), "/dev/ttyUSB1\n产品: USB Serial\nUSB 端口: 1-4");
    platform::PortEntry uart{1, "COM1", "/dev/ttyS0", "", {}};
    EXPECT_EQ(PortTipText(uart), "/dev/ttyS0");
    // The device's UTF-8 shows as such; what code page 936 lacks becomes '?'.
    platform::PortEntry utf8{
        35, "COM35", "/dev/ttyUSB2", "", {"\xE6\xB2\x81\xE6\x81\x92", "", "", ""}};
    EXPECT_EQ(PortTipText(utf8), "/dev/ttyUSB2\n厂商: 沁恒");
}

TEST_F(HotPlugTest, TooltipsTellTheAdaptersApartAndFollowThem) {
    auto& bound = bind(3);
    auto first = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-2", "A50285BI");
    start();
    ASSERT_EQ(entries(), (Entries{"COM3", "COM33"}));
    const std::string firstTip =
        first->nodePath() + "\n厂商: FTDI\n产品: FT232R USB UART\n序列号: A50285BI\nUSB 端口: 1-2";
    EXPECT_EQ(dlg_->m_comboPort.GetItemTip(0), bound.slavePath());
    EXPECT_EQ(dlg_->m_comboPort.GetItemTip(1), firstTip);
    // Under the mouse in the dropped list, and over the closed box for the
    // selected entry.
    EXPECT_EQ(tk::testing::HoverComboItemTip(*dlg_, IDC_PORT, 1), firstTip);
    EXPECT_EQ(tk::testing::HoverComboItemTip(*dlg_, IDC_PORT, 0), bound.slavePath());
    EXPECT_EQ(tk::testing::HoverTip(*dlg_, IDC_PORT), bound.slavePath());
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    ASSERT_EQ(g_comPort.m_strPortName, "COM33");
    EXPECT_EQ(tk::testing::HoverTip(*dlg_, IDC_PORT), firstTip);

    // A second adapter of the same make: only its serial number and place differ.
    UsbAdapter second(*roots_, "ttyUSB1", "1-4", "A9XK31QZ");
    notice(DeviceChange::Arrival);
    ASSERT_EQ(entries(), (Entries{"COM3", "COM33", "COM34"}));
    const std::string secondTip =
        second.nodePath() + "\n厂商: FTDI\n产品: FT232R USB UART\n序列号: A9XK31QZ\nUSB 端口: 1-4";
    EXPECT_EQ(tk::testing::HoverComboItemTip(*dlg_, IDC_PORT, 2), secondTip);

    // The first one pulled: its entry and tip go, the others keep theirs.
    first.reset();
    notice(DeviceChange::Removal);
    ASSERT_EQ(entries(), (Entries{"COM3", "COM34"}));
    EXPECT_EQ(tk::testing::HoverComboItemTip(*dlg_, IDC_PORT, 1), secondTip);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(tk::testing::HoverTip(*dlg_, IDC_PORT), bound.slavePath());
    second.unplug();
    notice(DeviceChange::Removal);
}

// ------------------------------------------------------------ reopen on return

TEST(IsSameDevice, ByUsbSerialNumberAndPlaceElseByNodeAndAlwaysByNumber) {
    using platform::PortEntry;
    const PortEntry usb{33, "COM33", "/dev/ttyUSB0", "", {"FTDI", "FT232R", "A5", "1-2"}};
    const PortEntry uart{1, "COM1", "/dev/ttyS0", "", {}};
    const struct {
        PortEntry lost, now;
        bool same;
    } cases[] = {
        {usb, usb, true},
        {usb, {33, "COM33", "/dev/ttyUSB0", "", {"FTDI", "FT232R", "B7", "1-2"}}, false},
        {usb, {33, "COM33", "/dev/ttyUSB0", "", {"FTDI", "FT232R", "A5", "1-4"}}, false},
        {usb, {34, "COM34", "/dev/ttyUSB1", "", {"FTDI", "FT232R", "A5", "1-2"}}, false},
        {uart, uart, true},
        {uart, {1, "COM1", "/dev/ttyS4", "", {}}, false},
        {uart, {1, "COM1", "/dev/ttyS0", "", {"", "", "", "1-2"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameDevice(c.lost, c.now), c.same) << c.now.devicePath << " " << c.now.usb.serialNumber;
}

class ReopenTest : public HotPlugTest {
protected:
    void chooseReopen(bool on) {
        if (dlg_->m_lineChoices.reopenOnReturn != on) dlg_->OnLineCommand(ID_LINE_REOPEN);
    }
    void chooseBaud(const char* rate) {
        tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, dlg_->m_comboBaud.FindStringExact(-1, rate));
    }
};

TEST_F(ReopenTest, APulledAdapterIsReopenedOnItsReturnWithTheSameSettingsOnlyWhenChosen) {
    for (bool reopen : {true, false}) {
        SCOPED_TRACE(reopen);
        auto adapter = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-2", "A50285BI");
        start();
        ASSERT_EQ(g_comPort.m_strPortName, "COM33");
        ASSERT_EQ(g_comPort.IsOpen(), 1);
        chooseReopen(reopen);
        chooseBaud("9600");
        adapter.reset();  // pulled: the node goes and the device hangs up
        notice(DeviceChange::Removal);
        EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 3000));
        EXPECT_EQ(boxTexts(), Entries{"当前串口已被卸载！"});
        EXPECT_EQ(g_comPort.IsOpen(), 0);

        adapter = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-2", "A50285BI");
        notice(DeviceChange::Arrival);
        EXPECT_EQ(g_comPort.IsOpen(), reopen ? 1 : 0);
        if (reopen) {
            EXPECT_EQ(g_comPort.m_strPortName, "COM33");
            EXPECT_EQ(dlg_->m_comboPort.GetLBText(selected()), "COM33");
            EXPECT_EQ(g_comPort.DeviceSettings().value().baudRate, 9600u);
            EXPECT_EQ(pane(kPortPane), " COM33 已打开");
            EXPECT_EQ(pane(kMessagePane), "设备已返回, 串口已重新打开:COM33");
        }
        EXPECT_EQ(boxTexts().size(), 1u);
        stop();
        tk::modal_seam::ClearRecords();
    }
}

TEST_F(ReopenTest, AnotherAdapterUnderTheNumberOrTheSameUnderAnotherIsNotReopened) {
    auto adapter = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-2", "A50285BI");
    start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    chooseReopen(true);
    adapter.reset();
    notice(DeviceChange::Removal);
    ASSERT_EQ(g_comPort.IsOpen(), 0);

    // Another adapter in the same place takes COM33.
    auto other = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-2", "A9XK31QZ");
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), Entries{"COM33"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    other.reset();
    notice(DeviceChange::Removal);

    // The first one back, but as ttyUSB1, COM34, while something holds ttyUSB0's number.
    auto holder = std::make_unique<UsbAdapter>(*roots_, "ttyUSB0", "1-3", "HOLDER01");
    adapter = std::make_unique<UsbAdapter>(*roots_, "ttyUSB1", "1-2", "A50285BI");
    notice(DeviceChange::Arrival);
    EXPECT_EQ(entries(), (Entries{"COM33", "COM34"}));
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    holder.reset();
    adapter.reset();
    notice(DeviceChange::Removal);
}

}  // namespace
