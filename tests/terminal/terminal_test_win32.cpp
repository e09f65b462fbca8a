// The terminal window as a Windows program under Wine: the real dialog of
// the system's dialog manager, driven by the Windows test driver, on a COM
// port that pty_device links into the prefix's dosdevices and lists in the
// COM map. What the device sends and receives goes through that program.
// Message boxes and file dialogs are answered by the toolkit's test seam.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "panel/extend_panel.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"
#include "terminal/terminal_dlg.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine/pty_device_client.h"
#include "tests/support/wine/serialcomm_values.h"

namespace {

namespace tk = platform::toolkit;
namespace drive = platform::toolkit::testing;
using namespace std::chrono_literals;
using testing_support::PtyDevices;

// Below the numbers the other Windows tests bind (21 and up), so it is the
// first port listed, which a window without settings opens.
constexpr int kPort = 5;
// kPortName has to name the same number as kPort: it is written into the COM map and compared with
// the port list and the port pane.
const std::string kPortName = "COM5";

// Read in binary mode, so the saved CR LF line ends are compared as bytes.
std::string FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// One toolkit session is shared by the whole suite. Each test needs the pty device service, keeps
// the machine's own ports out of the list, and runs in a temporary working directory for the
// settings file. bound_ records whether kPort is linked, so that TearDown pulls the port only when
// a test left it bound.
class WindowsTerminalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new tk::ToolkitSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(devices().available()) << devices().failure();
        // The window opens the first port listed: never one of the machine's.
        ASSERT_TRUE(devices().guardMachinePorts());
        // The machine's entries are removed from the COM map, so that the first port listed is the
        // one this suite binds.
        ASSERT_TRUE(testing_support::SerialCommValues::removeMachinePorts());
        previousWorkDir_ = std::filesystem::current_path();
        workDir_ = std::make_unique<testing_support::TempDir>();
        std::filesystem::current_path(workDir_->path());
        tk::modal_seam::EnableTestMode(true);
        g_comPort.m_nRxTotal = 0;
        g_comPort.m_nTxTotal = 0;
    }

    void TearDown() override {
        // The window is destroyed and the port closed before the device is pulled. The working
        // directory is then restored before the temporary one is deleted.
        stop();
        if (bound_) devices().pull(kPort);
        values_.reset();
        std::filesystem::current_path(previousWorkDir_);
        workDir_.reset();
    }

    static PtyDevices& devices() { return PtyDevices::instance(); }

    // The binding fails when no path comes back. The port then gets an entry named "Terminal" in
    // the COM map, so that the window lists it.
    void bind() {
        ASSERT_FALSE(devices().bind(kPort).empty());
        bound_ = true;
        values_ = std::make_unique<testing_support::SerialCommValues>();
        ASSERT_TRUE(values_->setString("Terminal", kPortName));
    }

    CTerminalDlg& start() {
        // The previous window's teardown frees the receive buffer, so each window gets a new one.
        if (g_pRxBuffer == nullptr) g_pRxBuffer = new std::uint8_t[kRxBufferSize]();
        dlg_ = std::make_unique<CTerminalDlg>();
        theApp.SetMainWnd(dlg_.get());
        InstallMainWindowPost();
        EXPECT_TRUE(dlg_->Create(nullptr));
        drive::ProcessEvents();
        return *dlg_;
    }

    void stop() {
        // The window is destroyed as the main window, as the application's close does. Events are
        // then processed so that its teardown finishes before the port is closed.
        if (dlg_) {
            dlg_->DestroyWindow();
            theApp.SetMainWnd(nullptr);
            drive::ProcessEvents();
            dlg_.reset();
        }
        g_comPort.Close();
    }

    void openDevice() {
        bind();
        start();
        // If the open fails, the port's error text is printed with the failed check.
        ASSERT_EQ(g_comPort.IsOpen(), 1) << g_comPort.GetError();
        drive::RunEventLoopFor(50);  // the port's watcher starts
    }

    bool serveUntil(const std::function<bool()>& predicate, int timeoutMs = 5000) {
        return drive::ProcessEventsUntil(predicate, timeoutMs);
    }
    std::string pane(int index) const { return g_statusBar.GetText(index); }
    std::string text(int id) const { return dlg_->GetDlgItemText(id); }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : tk::modal_seam::Boxes()) texts.push_back(box.text);
        return texts;
    }
    // Returns the control as a Button, for ids that are buttons.
    static tk::Button& button(tk::Window& dialog, int id) {
        return *dynamic_cast<tk::Button*>(dialog.GetDlgItem(id));
    }
    // What the device has read so far, gathered until it has `count` bytes.
    std::string deviceReads(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            got += devices().receive(kPort, count - got.size(), 50ms);
            drive::ProcessEvents();
        }
        return got;
    }

    static tk::ToolkitSession* session_;
    std::unique_ptr<testing_support::TempDir> workDir_;
    std::filesystem::path previousWorkDir_;
    std::unique_ptr<testing_support::SerialCommValues> values_;
    bool bound_ = false;
    std::unique_ptr<CTerminalDlg> dlg_;
};

tk::ToolkitSession* WindowsTerminalTest::session_ = nullptr;

TEST_F(WindowsTerminalTest, TheWindowComesUpOnTheComPortOfADosDevicesLink) {
    openDevice();
    EXPECT_TRUE(dlg_->IsWindowVisible());
    ASSERT_GE(dlg_->m_comboPort.GetCount(), 1);
    EXPECT_EQ(dlg_->m_comboPort.GetLBText(0), kPortName);
    EXPECT_EQ(dlg_->m_comboPort.GetCurSel(), 0);
    EXPECT_EQ(g_comPort.m_strPortName, kPortName);
    EXPECT_EQ(text(IDC_OPEN), "关闭串口");
    EXPECT_EQ(pane(kPortPane), " COM5 已打开");
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:0");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(WindowsTerminalTest, ReceivedBytesShowInBothViews) {
    openDevice();
    // The length is given, because the NUL byte would otherwise end the string after "AB".
    const std::string bytes("AB\x00\xD6\xD0\r\n", 7);
    ASSERT_TRUE(devices().send(kPort, bytes));
    ASSERT_TRUE(serveUntil([] { return g_comPort.m_nRxTotal >= 7; }));
    // The hex view shows each byte as two digits and a space: 7 bytes give "41 42 00 D6 D0 0D 0A
    // ". In the text view the NUL shows as a space and the other bytes are kept.
    EXPECT_EQ(dlg_->m_strRxHex, "41 42 00 D6 D0 0D 0A ");
    EXPECT_EQ(dlg_->m_strRxText, "AB \xD6\xD0\r\n");
    EXPECT_EQ(dlg_->m_editReceive.GetWindowText(), "41 42 00 D6 D0 0D 0A ");  // HEX shown first
    EXPECT_EQ(pane(kCounterPane), " Rx:7  Tx:0");

    drive::Click(*dlg_, IDC_HEX_SHOW);  // the text view
    EXPECT_EQ(dlg_->m_editReceive.GetTextRange(0, 6), "AB \xD6\xD0\r");
    EXPECT_EQ(dlg_->m_editReceive.GetWindowText(), "AB \xD6\xD0\r\n");

    // More bytes land in the view shown, at its end.
    ASSERT_TRUE(devices().send(kPort, "xyz"));
    ASSERT_TRUE(serveUntil([] { return g_comPort.m_nRxTotal >= 10; }));
    EXPECT_EQ(dlg_->m_editReceive.GetWindowText(), "AB \xD6\xD0\r\nxyz");
    // 10 is the 7 bytes received first plus the 3 of "xyz".
    EXPECT_EQ(dlg_->m_editReceive.GetTextLength(), 10);
}

TEST_F(WindowsTerminalTest, AHexSendGoesOutAsItsBytes) {
    openDevice();
    ASSERT_EQ(button(*dlg_, IDC_HEX_SEND).GetCheck(), 1);  // HEX send is the default
    drive::Focus(*dlg_, IDC_SEND_TEXT);
    // Lower-case hex digits are accepted: "01 02 4a ff" becomes the 4 bytes 01 02 4A FF, and the
    // Tx counter counts those 4.
    drive::TypeText("01 02 4a ff");
    EXPECT_EQ(text(IDC_SEND_TEXT), "01 02 4a ff");
    drive::Click(*dlg_, IDC_SEND);
    EXPECT_EQ(deviceReads(4), "\x01\x02\x4A\xFF");
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:4");
}

TEST_F(WindowsTerminalTest, AutoSendWithACountSendsThatManyTimes) {
    openDevice();
    drive::Click(*dlg_, IDC_HEX_SEND);  // text
    dlg_->SetDlgItemText(IDC_SEND_TEXT, "A");
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "50");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "3");
    // Auto send of "A" in text mode, every 50 ms, 3 times. While it runs the count box is
    // disabled, and when the count reaches 0 the button unchecks itself.
    drive::Click(*dlg_, IDC_AUTO_SEND);
    EXPECT_EQ(pane(kMessagePane), "自动发送中...");
    EXPECT_FALSE(dlg_->m_editCount.IsWindowEnabled());
    ASSERT_TRUE(serveUntil([&] { return button(*dlg_, IDC_AUTO_SEND).GetCheck() == 0; }));
    EXPECT_EQ(deviceReads(3), "AAA");
    EXPECT_EQ(text(IDC_AUTO_COUNT), "0");
    EXPECT_EQ(pane(kMessagePane), " 自动发送完毕");
    EXPECT_TRUE(dlg_->m_editCount.IsWindowEnabled());
    // For another 300 ms nothing may arrive, so an empty result shows that no fourth send
    // followed.
    EXPECT_EQ(deviceReads(4, 300ms), "") << "sent after the count ran out";
}

TEST_F(WindowsTerminalTest, APresetGoesOutInLoopSend) {
    openDevice();
    drive::Click(*dlg_, IDC_EXTEND);
    ASSERT_TRUE(g_extendPanel.IsWindowVisible());
    // Every slot is emptied, so that only slot index 1, with its hex box unchecked, sends its text
    // "B".
    for (int n = 1; n <= kSlotCount; ++n) g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[n - 1], "");
    g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[1], "B");
    button(g_extendPanel, IDC_SLOT_HEX[1]).SetCheck(tk::BST_UNCHECKED);
    g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, "50");
    drive::Click(g_extendPanel, IDC_LOOP_SEND);
    EXPECT_EQ(pane(kMessagePane), "循环发送中...");
    // Auto send stays disabled while loop send runs, and is enabled again only after every loop
    // thread has ended.
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_AUTO_SEND)->IsWindowEnabled());
    EXPECT_EQ(deviceReads(3), "BBB");
    drive::Click(g_extendPanel, IDC_LOOP_SEND);  // off
    EXPECT_EQ(button(g_extendPanel, IDC_LOOP_SEND).GetCheck(), 0);
    EXPECT_TRUE(serveUntil([] { return !g_extendPanel.m_loopThreads.AnyRunning(); }));
    EXPECT_TRUE(dlg_->GetDlgItem(IDC_AUTO_SEND)->IsWindowEnabled());
}

TEST_F(WindowsTerminalTest, AFileIsSentWhole) {
    openDevice();
    drive::Click(*dlg_, IDC_EXTEND);
    std::string bytes(600, '\0');
    // Because 13 is odd, i * 13 + 1 runs through every byte value once in each 256 bytes, zero
    // included: i = 59 gives 768, which is byte 0.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    workDir_->write("send.bin", bytes);
    g_extendPanel.SetDlgItemText(IDC_FILE_PATH, workDir_->file("send.bin"));
    drive::Click(g_extendPanel, IDC_SEND_FILE);
    EXPECT_EQ(deviceReads(bytes.size(), 20s), bytes);
    // The file thread clears its pointer when it ends, and only then does the message pane report
    // the end.
    ASSERT_TRUE(serveUntil([] { return g_extendPanel.m_pFileThread == nullptr; }, 20000));
    EXPECT_EQ(pane(kMessagePane), "文件发送完毕");
    EXPECT_EQ(g_comPort.m_nTxTotal, bytes.size());
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(WindowsTerminalTest, ThePortPulledIsClosedAndTheUserTold) {
    openDevice();
    // Boxes recorded earlier are dropped, so the check below sees only the box caused by pulling
    // the port.
    tk::modal_seam::ClearRecords();
    ASSERT_TRUE(devices().pull(kPort));
    // The device is gone now, so TearDown must not pull it again.
    bound_ = false;
    EXPECT_TRUE(serveUntil([&] { return !boxTexts().empty(); }));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"当前串口已被卸载！"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(text(IDC_OPEN), "打开串口");
}

TEST_F(WindowsTerminalTest, TheSettingsFileIsWrittenAndReadBack) {
    bind();
    start();
    // The window opened COM5 at start-up; the click closes it.
    drive::Click(*dlg_, IDC_OPEN);  // closed: no device has a say in the line
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    drive::ChooseComboItem(*dlg_, IDC_BAUD, 17);
    EXPECT_EQ(dlg_->m_comboBaud.GetCurSel(), 17);
    drive::Click(*dlg_, IDC_HEX_SHOW);  // the text view
    drive::Click(*dlg_, IDC_HEX_SEND);  // text mode
    drive::Focus(*dlg_, IDC_SEND_TEXT);
    // The send text mixes CJK characters and ASCII. It has to come back unchanged both in the
    // saved ASC value and in the send box of the next run.
    drive::TypeText("串口ab");
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "250");
    stop();

    const std::string saved = FileContent(kSettingsFileName);
    EXPECT_NE(saved.find("BaudRateCur=17\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("HexShow=0\r\nHexSend=0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Auto=250\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ASC=串口ab\r\n"), std::string::npos) << saved;

    // The second window is left for TearDown to stop.
    start();
    EXPECT_EQ(dlg_->m_comboBaud.GetCurSel(), 17);
    EXPECT_EQ(dlg_->IsDlgButtonChecked(IDC_HEX_SHOW), 0);
    EXPECT_EQ(dlg_->IsDlgButtonChecked(IDC_HEX_SEND), 0);
    EXPECT_EQ(text(IDC_AUTO_INTERVAL), "250");
    EXPECT_EQ(text(IDC_SEND_TEXT), "串口ab");
}

}  // namespace
