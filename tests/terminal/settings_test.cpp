// The settings file through the window: what a run leaves for the next one,
// what a stored file sets at start-up, and a save that cannot be made.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/extend_panel.h"
#include "platform/files/file.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "tests/support/system_error_text.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
namespace drive = platform::toolkit::testing;

// Reads the whole file in binary mode, so the CR LF line ends the settings file uses stay as they
// are and the searches for "\r\n" below match byte for byte.
std::string FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Each test runs in a working directory of its own. writeFile puts a settings file there before
// start(), and the window reads it at start-up and writes it back when stop() destroys the window.
class SettingsTest : public TerminalTest {
protected:
    int checked(int id) { return dlg_->IsDlgButtonChecked(id); }
    std::string panelText(int id) { return g_extendPanel.GetDlgItemText(id); }
    void writeFile(const std::string& content) {
        // The temporary stream is closed at the end of this statement, so the whole content is on
        // disk before the window's start-up reads it.
        std::ofstream(kSettingsFileName, std::ios::binary) << content;
    }
};

// Two ports are bound so that the port list has an index 1 to choose and to restore.
TEST_F(SettingsTest, AFirstRunSavesWhatItShowedAndTheNextRunShowsIt) {
    bind(1);
    bind(2);
    start();
    // With no settings file the window shows these defaults; the stop below writes them, together
    // with the changes, to a new file.
    EXPECT_EQ(text(IDC_AUTO_INTERVAL), "1000");
    EXPECT_EQ(panelText(IDC_FRAME_GAP), "500");
    EXPECT_EQ(panelText(IDC_LOOP_INTERVAL), "1000");
    EXPECT_EQ(checked(IDC_HEX_SHOW), 1);
    EXPECT_EQ(checked(IDC_HEX_SEND), 1);
    EXPECT_EQ(dlg_->m_comboBaud.GetCurSel(), 3);

    // The user changes things.
    drive::ChooseComboItem(*dlg_, IDC_PORT, 1);
    drive::Click(*dlg_, IDC_OPEN);  // closed: no device has a say in the line
    // The file keeps the list index, not the rate: choosing entry 17 is saved as BaudRateCur=17
    // and chosen again on the next run.
    drive::ChooseComboItem(*dlg_, IDC_BAUD, 17);
    drive::ChooseComboItem(*dlg_, IDC_STOPBITS, 2);  // 2
    drive::ChooseComboItem(*dlg_, IDC_DATABITS, 2);  // 7
    drive::ChooseComboItem(*dlg_, IDC_PARITY, 4);    // space
    drive::Click(*dlg_, IDC_HEX_SHOW);               // text display
    // The extend panel is opened first, so that its newline box can be clicked.
    drive::Click(*dlg_, IDC_EXTEND);
    drive::Click(g_extendPanel, IDC_NEWLINE);
    drive::Click(*dlg_, IDC_HEX_SEND);  // text mode
    drive::Focus(*dlg_, IDC_SEND_TEXT);
    drive::TypeText("ab");
    // Ctrl+Enter puts a line break into the send text. The saved ASC value holds that break as the
    // byte 0x08 between ab and cd, and the next run shows it again as \r\n.
    drive::PressKey(tk::VK_RETURN, tk::MOD_CONTROL);
    drive::TypeText("cd");
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "250");
    // The slot arrays are indexed from zero, so this checks the hex box of the third slot.
    g_extendPanel.CheckDlgButton(IDC_SLOT_HEX[2], 1);
    g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[2], "01 02");
    // Slot index 24 is saved under the key More25, because the keys count slots from one.
    g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[24], "打开串口");
    g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, "5");  // saved as shown
    // The save happens here, while the window is destroyed.
    stop();

    const std::string saved = FileContent(kSettingsFileName);
    EXPECT_NE(saved.find("ComNameCur=1\r\nBaudRateCur=17\r\nByteSizeCur=2\r\nStopBitsCur=2\r\n"
                         "ParityCur=4\r\n"),
              std::string::npos)
        << saved;
    // HexMore is a bit mask of the slots' hex boxes. Only slot 2's box is checked, which gives 1
    // << 2 = 4.
    EXPECT_NE(saved.find("HexShow=0\r\nHexSend=0\r\nNewline=1\r\nHexMore=4\r\n"),
              std::string::npos);
    EXPECT_NE(saved.find("Auto=250\r\nFrame=500\r\nRepeat=5\r\n"), std::string::npos);
    // The literal is split in two, because "\x08cd" would be read as a single hex escape.
    EXPECT_NE(saved.find("ASC=ab\x08" "cd\r\n"), std::string::npos);
    EXPECT_NE(saved.find("More25=打开串口\r\n"), std::string::npos);
    // The window leaves the settings file with the hidden attribute set.
    const auto status = platform::getFileStatus(kSettingsFileName);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value().attributes & platform::kAttrHidden, platform::kAttrHidden);

    start();  // the next run; saving over the hidden file works too
    EXPECT_EQ(dlg_->m_comboPort.GetCurSel(), 1);
    EXPECT_EQ(dlg_->m_comboBaud.GetCurSel(), 17);
    EXPECT_EQ(dlg_->m_comboDataBits.GetCurSel(), 2);
    EXPECT_EQ(dlg_->m_comboStopBits.GetCurSel(), 2);
    EXPECT_EQ(dlg_->m_comboParity.GetCurSel(), 4);
    EXPECT_EQ(checked(IDC_HEX_SHOW), 0);
    EXPECT_EQ(g_extendPanel.IsDlgButtonChecked(IDC_NEWLINE), 1);
    EXPECT_EQ(checked(IDC_HEX_SEND), 0);
    // The 0x08 stored in ASC comes back as CR LF.
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "ab\r\ncd");
    EXPECT_EQ(text(IDC_AUTO_INTERVAL), "250");
    EXPECT_EQ(panelText(IDC_LOOP_INTERVAL), "5");
    EXPECT_EQ(g_extendPanel.IsDlgButtonChecked(IDC_SLOT_HEX[2]), 1);
    EXPECT_EQ(panelText(IDC_SLOT_TEXT[2]), "01 02");
    EXPECT_EQ(panelText(IDC_SLOT_TEXT[24]), "打开串口");
    stop();
    // Loading the file and saving it again without changes reproduces the same bytes, so nothing
    // is lost on the round trip.
    EXPECT_EQ(FileContent(kSettingsFileName), saved);
}

// Three ports are bound, so that index 1 of the list can only come from the file: without settings
// the window selects the first port.
TEST_F(SettingsTest, AStoredFileSetsTheWindowByItsRules) {
    bind(1);
    bind(2);
    bind(3);
    // The key in the first section is written in lower case, the keys in [Strings] are not in
    // numeric order, and HexSend is absent, so hex send keeps its default.
    writeFile(
        "[settings]\r\ncomnamecur=257\r\n"
        "[Options]\r\nHexShow=0\r\nNewline=1\r\nHexMore=5\r\n"
        "[Time]\r\nFrame=0\r\nAuto=0\r\n"
        "[Strings]\r\nHEX=41 42\r\nMore1=hello\r\nMore3=x\r\nMore2=y\r\n");
    start();
    // 257 & 0xFF = 1, so the second listed port is selected.
    EXPECT_EQ(dlg_->m_comboPort.GetCurSel(), 1);  // 257: low 8 bits
    EXPECT_EQ(checked(IDC_HEX_SHOW), 0);
    // Hex send is still on, so the send box is filled from the HEX value rather than the ASC one.
    EXPECT_EQ(dlg_->m_editSend.GetWindowText(), "41 42");
    // A stored zero is not shown as it stands: Auto=0 shows 1 and Frame=0 shows 10.
    EXPECT_EQ(text(IDC_AUTO_INTERVAL), "1");
    EXPECT_EQ(panelText(IDC_FRAME_GAP), "10");
    EXPECT_EQ(g_extendPanel.IsDlgButtonChecked(IDC_NEWLINE), 1);
    EXPECT_FALSE(g_extendPanel.GetDlgItem(IDC_FRAME_GAP)->IsWindowEnabled());
    // HexMore=5 is binary 101, which sets bits 0 and 2, so the first and third slots' hex boxes
    // are checked.
    const int hexBoxes[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_extendPanel.IsDlgButtonChecked(IDC_SLOT_HEX[i]), hexBoxes[i]);
    EXPECT_EQ(panelText(IDC_SLOT_TEXT[0]), "hello");  // a loaded text is not cleaned
    // More2 reaches the second slot although it comes after More3, so the keys are matched by name
    // and not by their order in the file.
    EXPECT_EQ(panelText(IDC_SLOT_TEXT[1]), "y");
}

// Only the old file is written; no port is bound.
TEST_F(SettingsTest, ASaveThatFailsIsShownBeforeTheWindowGoesAndKeepsTheOldFile) {
    // There has to be an existing file for the failing save to leave untouched.
    writeFile("[Options]\r\nHexShow=0\r\n");
    namespace fs = std::filesystem;
    fs::permissions(kSettingsFileName,  // read-only: not replaced
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    start();
    // With test mode off the box is really shown, so its text can be read while the window is
    // closing. The step below reads the text and presses Enter, which dismisses the box so that
    // stop() can return.
    tk::modal_seam::EnableTestMode(false);
    std::string shownWhileClosing;
    drive::WhenModalShown([&] {
        shownWhileClosing = drive::ModalText();
        drive::PressKey(tk::VK_RETURN);
    });
    stop();
    // Test mode is turned back on for TearDown and for the tests that follow, which read boxes
    // through boxTexts().
    tk::modal_seam::EnableTestMode(true);
    EXPECT_NE(shownWhileClosing.find("保存设置失败"), std::string::npos) << shownWhileClosing;
    // The message names the file by its absolute path, not by the relative name the window uses.
    EXPECT_NE(shownWhileClosing.find(platform::absolutePath(kSettingsFileName)), std::string::npos)
        << shownWhileClosing;
    // The system's reason, in its own words.
    const std::string reason = testing_support::AccessDeniedText();
    // Searching for an empty string always finds a match at 0, so the system's text must not be
    // empty for the check below to mean anything.
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(shownWhileClosing.find(reason), std::string::npos) << shownWhileClosing;
    // The read-only file still holds exactly what was written before start().
    EXPECT_EQ(FileContent(kSettingsFileName), "[Options]\r\nHexShow=0\r\n");
}

}  // namespace
