// Keys and focus around the terminal's own rules: a window the terminal
// opens (file dialog, message box) keeps its keys, and a busy send gives the
// focus back where the user had it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/toolkit/button.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
namespace drive = platform::toolkit::testing;
using namespace std::chrono_literals;

// A path as a user of the system types it: with its own separators (Wine's
// file dialog refuses '/' in a name).
std::string TypedPath(std::string path) {
    std::replace(path.begin(), path.end(), '/',
                 static_cast<char>(std::filesystem::path::preferred_separator));
    return path;
}

// path in UTF-8 (a narrow path is read in the ANSI code page on Windows).
std::string FileContent(const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class KeysFocusTest : public TerminalTest {
protected:
    // Real dialogs and boxes for this test, answered by keys.
    void useRealModals() { tk::modal_seam::EnableTestMode(false); }
    void TearDown() override {
        tk::modal_seam::EnableTestMode(true);
        g_comPort.m_onWriteStart = nullptr;
        TerminalTest::TearDown();
    }
    int focusId() {
        drive::ProcessEvents();
        tk::Window* focus = tk::Window::GetFocus();
        return focus ? focus->GetDlgCtrlID() : 0;
    }
};

TEST_F(KeysFocusTest, KeysInTheSaveDialogAndItsBoxNeverSend) {
    auto& device = openDevice();
    testing_support::TempDir dir;
    const std::uint8_t received[] = {0x31, 0x32};
    dlg_->TakeReceivedBytes(received, 2, 0);
    dlg_->m_editSend.SetWindowText("41 42");  // Enter in the terminal would send these
    g_comPort.m_nTxTotal = 0;
    useRealModals();

    // A name with characters code page 936 lacks is written as chosen.
    const std::string name = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xF0\x9F\x98\x80\xC3\xA9.txt";
    std::string title, boxTitle;
    std::vector<std::string> fileTypes;
    drive::WhenModalShown([&] {
        title = drive::ModalTitle();
        fileTypes = drive::ModalFileTypes();
        drive::TypeUtf8Text(TypedPath(dir.file(name)));
        drive::PressKey(tk::VK_TAB);  // Tab moves within the dialog and back
        drive::PressKey(tk::VK_TAB, tk::MOD_SHIFT);
        drive::PressKey(tk::VK_RETURN);
    });
    drive::WhenModalShown([&] {  // "保存数据成功!": typed keys, then Enter
        boxTitle = drive::ModalTitle();
        drive::TypeText("xyz");
        drive::PressKey(tk::VK_RETURN);
    });
    tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);

    EXPECT_EQ(title, "保存窗口");
    EXPECT_EQ(fileTypes, (std::vector<std::string>{"文本文档(*.txt)", "所有文件(*.*)"}));
    EXPECT_FALSE(boxTitle.empty());
    EXPECT_EQ(FileContent(dir.file(name)), "31 32 ");
    EXPECT_EQ(device.readAvailable(100ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);

    // Esc cancels the dialog: no file, no box, nothing sent.
    bool anotherModal = false;
    drive::WhenModalShown([&] {
        drive::TypeText("cancelled.txt");
        drive::PressKey(tk::VK_ESCAPE);
    });
    tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
    drive::WhenModalShown([&] { anotherModal = true; });
    drive::RunEventLoopFor(100);
    EXPECT_FALSE(anotherModal);
    EXPECT_FALSE(std::filesystem::exists("cancelled.txt"));
    EXPECT_EQ(device.readAvailable(100ms), "");
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_TRUE(dlg_->IsWindow());
}

TEST_F(KeysFocusTest, ABusySendShowsItselfAndGivesTheFocusBack) {
    auto& device = openDevice();
    tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, 6);  // 9600: 961 bytes take over 1 s
    std::string hex;
    for (int i = 0; i < 961; ++i) hex += "5A ";
    dlg_->m_editSend.SetWindowText(hex);
    std::string captionDuring;
    bool enabledDuring = true;
    g_comPort.m_onWriteStart = [&] {
        captionDuring = text(IDC_SEND);
        enabledDuring = dlg_->m_btnSend.IsWindowEnabled();
    };
    auto sendAndReceive = [&](const std::function<void()>& how) {
        std::string got;
        std::thread reader([&] { got = device.readExactly(961, 10s); });
        how();
        reader.join();
        return got.size();
    };

    EXPECT_EQ(sendAndReceive([&] { tk::testing::Click(*dlg_, IDC_SEND); }), 961u);
    EXPECT_EQ(captionDuring, "发送中");
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(text(IDC_SEND), "发送");
    EXPECT_TRUE(dlg_->m_btnSend.IsWindowEnabled());
    EXPECT_EQ(focusId(), IDC_SEND);

    // Space presses the focused button again (not the receive 清空).
    g_comPort.m_nRxTotal = 5;
    EXPECT_EQ(sendAndReceive([&] { drive::PressKey(tk::VK_SPACE); }), 961u);
    EXPECT_EQ(g_comPort.m_nRxTotal, 5u);
    EXPECT_EQ(focusId(), IDC_SEND);

    // Enter in the send edit: the focus stays in the edit.
    drive::Focus(*dlg_, IDC_SEND_TEXT);
    EXPECT_EQ(sendAndReceive([&] { drive::PressKey(tk::VK_RETURN); }), 961u);
    EXPECT_EQ(focusId(), IDC_SEND_TEXT);
}

}  // namespace
