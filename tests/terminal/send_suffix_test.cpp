// The send suffix: checksums against published check values, the suffix on
// each kind of send, its menu by keyboard and mouse, its pane, and the
// extras file that keeps it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/extend_panel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/extras_file.h"
#include "settings/settings_file.h"
#include "terminal/globals.h"
#include "terminal/send_extras.h"
#include "terminal/send_suffix.h"
#include "tests/terminal/device_log.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;

// Tests the send suffix: a chosen line ending appended to the send text, then a checksum computed
// over the text and that ending together. The rules tests call AppendSendSuffix, the checksum
// functions and SendSuffixPaneText directly, with Bytes turning a string into the byte vector they
// take. The SendSuffixTest fixture sets the suffix through OnSuffixCommand, whose ids are the
// first id of each group plus the enum's value, then checks what a device receives, the menus
// shown by keyboard and mouse, the status pane, and the extras file written on stop while the
// settings file stays unchanged.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SendSuffixRules, ChecksumsGiveThePublishedCheckValues) {
    // Xor8 of these bytes: each is 0x3n, nine high nibbles 3 xor to 3 and 1^2^...^9 = 1, giving
    // 0x31.
    const auto check = Bytes("123456789");
    EXPECT_EQ(Crc16Modbus(check.data(), check.size()), 0x4B37);
    EXPECT_EQ(Crc16CcittFalse(check.data(), check.size()), 0x29B1);
    EXPECT_EQ(Xor8(check.data(), check.size()), 0x31);
    EXPECT_EQ(Sum8(check.data(), check.size()), 0xDD);  // 477 mod 256
}

TEST(SendSuffixRules, LineEndingThenChecksumOverAllBeforeIt) {
    struct Case {
        std::string text;
        LineEnding ending;
        Checksum checksum;
        // The full expected output. Xor over "AB\r\n" is 41^42^0D^0A = 04 and Sum8 over "AB\r" is
        // 65+66+13 = 144 = 0x90; Ccitt appends 0x29B1 high byte first, while Modbus puts the low
        // byte first.
        std::string sent;
    } cases[] = {
        {"AB", LineEnding::None, Checksum::None, "AB"},
        {"AB", LineEnding::Cr, Checksum::None, "AB\r"},
        {"AB", LineEnding::Lf, Checksum::None, "AB\n"},
        {"AB", LineEnding::CrLf, Checksum::None, "AB\r\n"},
        // A Modbus read of ten registers, as every manual prints it: CRC low byte first.
        {std::string("\x01\x03\x00\x00\x00\x0A", 6), LineEnding::None, Checksum::Modbus,
         std::string("\x01\x03\x00\x00\x00\x0A\xC5\xCD", 8)},
        {"123456789", LineEnding::None, Checksum::Ccitt, "123456789\x29\xB1"},
        // The checksum covers the line ending too.
        {"AB", LineEnding::CrLf, Checksum::Xor, "AB\r\n\x04"},
        {"AB", LineEnding::Cr, Checksum::Sum8, "AB\r\x90"},
        {"", LineEnding::None, Checksum::None, ""},
        {"", LineEnding::CrLf, Checksum::None, "\r\n"},
    };
    for (const Case& c : cases) {
        auto buffer = Bytes(c.text);
        buffer.resize(buffer.size() + 3, 0xEE);  // room beyond the text is dropped
        // The text length is passed apart from the buffer; the suffix is written right after the
        // text over the 0xEE filler, and the returned length must equal the buffer's new size.
        const std::uint32_t n = AppendSendSuffix(buffer, static_cast<std::uint32_t>(c.text.size()),
                                                 {c.ending, c.checksum});
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), c.sent) << c.text;
        EXPECT_EQ(n, buffer.size());
    }
    // An empty pane text for no suffix; otherwise each chosen part follows a space and a plus
    // sign, and a None part is left out.
    EXPECT_EQ(SendSuffixPaneText({}), "");
    EXPECT_EQ(SendSuffixPaneText({LineEnding::CrLf, Checksum::Modbus}), " +CR LF +CRC16");
    EXPECT_EQ(SendSuffixPaneText({LineEnding::None, Checksum::Xor}), " +XOR");
}

class SendSuffixTest : public TerminalTest {
protected:
    // Suffix command ids run on from the first id of each group, so the enum's numeric value picks
    // the entry without opening the menu.
    void setSuffix(LineEnding ending, Checksum checksum) {
        dlg_->OnSuffixCommand(ID_SUFFIX_ENDING_FIRST + static_cast<int>(ending));
        dlg_->OnSuffixCommand(ID_SUFFIX_CHECKSUM_FIRST + static_cast<int>(checksum));
    }
    // Each click on the HEX box toggles the mode, so it is clicked only when m_bHexSend (1 for
    // HEX) differs from what is wanted; the text is set afterwards because each mode keeps its own
    // text.
    void setText(const std::string& text, bool hex) {
        if ((dlg_->m_bHexSend == 1) != hex) tk::testing::Click(*dlg_, IDC_HEX_SEND);
        dlg_->m_editSend.SetWindowText(text);
    }
    // The file is read in binary mode so the settings file can be compared byte for byte.
    static std::string fileText(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SendSuffixTest, EverySendButFileSendCarriesTheSuffixAndTxCountsIt) {
    auto& device = openDevice();
    testing_support::DeviceLog log(device);
    setSuffix(LineEnding::Cr, Checksum::Xor);
    const std::string frame = "01 02";
    const std::string sent = std::string("\x01\x02\r", 3) + '\x0E';  // 01^02^0D = 0E

    setText(frame, true);
    tk::testing::Click(*dlg_, IDC_SEND);
    // Four bytes: the two HEX bytes, the CR and the XOR checksum.
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return log.size() >= 4; }, 5000));
    EXPECT_EQ(log.bytes(), sent);
    // A write is counted when it returns to its sender, which may be after
    // the device has read its bytes.
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([&] { return g_comPort.m_nTxTotal.load() == 4u; }, 2000));
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:4");

    // Auto-send, twice.
    dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "20");
    dlg_->SetDlgItemText(IDC_AUTO_COUNT, "2");
    tk::testing::Click(*dlg_, IDC_AUTO_SEND);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return log.size() >= 12; }, 5000));
    EXPECT_EQ(log.bytes(), sent + sent + sent);

    // A preset's own send button, and loop send over the presets.
    tk::testing::Click(*dlg_, IDC_EXTEND);
    // Every slot is emptied and slot 0 set to text mode, so only slot 0 holds text, and "AB" is
    // sent as characters rather than HEX.
    for (int n = 0; n < kSlotCount; ++n) g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[n], "");
    if (dynamic_cast<tk::Button*>(g_extendPanel.GetDlgItem(IDC_SLOT_HEX[0]))->GetCheck() == 1)
        tk::testing::Click(g_extendPanel, IDC_SLOT_HEX[0]);
    g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[0], "AB");
    tk::testing::Click(g_extendPanel, IDC_SLOT_SEND[0]);
    const std::string ab = "AB\r\x0E";  // 41^42^0D = 0E
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return log.size() >= 16; }, 5000));
    EXPECT_EQ(log.bytes().substr(12), ab);
    g_extendPanel.SetDlgItemText(IDC_LOOP_INTERVAL, "20");
    // Loop send runs until at least two more frames arrive and is then clicked again to stop;
    // frames beyond byte 24 may already be logged, so past that only whole 4-byte frames are
    // checked.
    tk::testing::Click(g_extendPanel, IDC_LOOP_SEND);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return log.size() >= 24; }, 5000));
    tk::testing::Click(g_extendPanel, IDC_LOOP_SEND);  // stops
    EXPECT_EQ(log.bytes().substr(16, 8), ab + ab);
    EXPECT_EQ(log.bytes().size() % 4, 0u);
    // The Tx count is awaited before being compared with every logged byte, since a write is
    // counted only when it returns.
    tk::testing::ProcessEventsUntil([&] { return g_comPort.m_nTxTotal.load() == log.bytes().size(); }, 2000);
    EXPECT_EQ(g_comPort.m_nTxTotal, log.bytes().size());
}

TEST_F(SendSuffixTest, KeyboardMenuChoosesAndEscLeavesAsItWas) {
    start();
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    std::vector<tk::testing::ShownMenuEntry> top, endings;
    // Shift+F10, the line-ending submenu by its access key, then Down to
    // LF and Enter.
    tk::testing::WhenMenuShown([&] {
        top = tk::testing::ShownMenuEntries();
        // 'E' opens the line-ending submenu by its access key; the next handler runs inside that
        // submenu.
        tk::testing::PressKey('E');
    });
    tk::testing::WhenMenuShown([&] {
        endings = tk::testing::ShownMenuEntries();
        // Two Downs from the first entry reach the third, LF; the checks below confirm entry 0 was
        // the checked one and entry 3 is CR LF.
        tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_RETURN);
    });
    // Shift+F10 (VK_F1 + 9) opens the context menu, and the two handlers above are used in order,
    // top menu first.
    tk::testing::PressKey(tk::VK_F1 + 9, tk::MOD_SHIFT);
    ASSERT_GE(top.size(), 3u);
    // The edit's own entries stay first; ours follow a separator.
    EXPECT_EQ(top[top.size() - 3].text, "");
    EXPECT_EQ(top[top.size() - 2].text, "发送时添加行尾");
    EXPECT_TRUE(top[top.size() - 2].submenu);
    EXPECT_EQ(top.back().text, "发送时添加校验");
    ASSERT_EQ(endings.size(), 4u);
    EXPECT_TRUE(endings[0].checked);
    EXPECT_EQ(endings[3].text, "CR LF (\\r\\n)");
    EXPECT_EQ(dlg_->m_sendSuffix.ending, LineEnding::Lf);
    // A chosen suffix adds a fifth status bar part for its pane; with no suffix there are four, as
    // the mouse test checks.
    EXPECT_EQ(g_statusBar.GetParts(), 5);
    EXPECT_EQ(pane(kSuffixPane), " +LF");

    // Esc closes the submenu, then the menu: nothing changes. The menu key
    // opens it too.
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('E'); });
    tk::testing::WhenMenuShown([&] {
        tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_ESCAPE);
        tk::testing::PressKey(tk::VK_ESCAPE);
    });
    // VK_APPS is the menu key. The handlers open the submenu, move once and press Esc twice, so
    // the ending stays LF with no checksum.
    tk::testing::PressKey(tk::VK_APPS);
    EXPECT_EQ(dlg_->m_sendSuffix.ending, LineEnding::Lf);
    EXPECT_EQ(dlg_->m_sendSuffix.checksum, Checksum::None);

    // Tab stays in the menu (with Qt it moves down as Down does; a Windows
    // menu leaves the highlight where it is); Space chooses nothing (as in a
    // Windows menu); Enter does.
#ifdef _WIN32
    constexpr int kDownsAfterTab = 3;
#else
    // However Tab moves the highlight, the Downs that follow land on index 3, Xor, counting None
    // as 0.
    constexpr int kDownsAfterTab = 2;
#endif
    // It starts as Sum8, so finding None afterwards shows the handler read it after Space and that
    // Space changed nothing.
    Checksum afterSpace = Checksum::Sum8;
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('K'); });
    tk::testing::WhenMenuShown([&] {
        tk::testing::PressKey(tk::VK_TAB);
        for (int i = 0; i < kDownsAfterTab; ++i) tk::testing::PressKey(tk::VK_DOWN);
        tk::testing::PressKey(tk::VK_SPACE);
        afterSpace = dlg_->m_sendSuffix.checksum;
        tk::testing::PressKey(tk::VK_RETURN);
    });
    tk::testing::PressKey(tk::VK_F1 + 9, tk::MOD_SHIFT);
    EXPECT_EQ(afterSpace, Checksum::None);
    EXPECT_EQ(dlg_->m_sendSuffix.checksum, Checksum::Xor);
    EXPECT_EQ(pane(kSuffixPane), " +LF +XOR");
}

TEST_F(SendSuffixTest, MouseMenuChoosesAChecksumAndNoneTakesThePaneAway) {
    start();
    std::vector<tk::testing::ShownMenuEntry> checksums;
    tk::testing::WhenMenuShown([&] { tk::testing::ClickMenuEntry("发送时添加校验"); });
    tk::testing::WhenMenuShown([&] {
        checksums = tk::testing::ShownMenuEntries();
        tk::testing::ClickMenuEntry("Modbus CRC-16 (低字节在前)");
    });
    tk::testing::RightClick(*dlg_, IDC_SEND_TEXT);
    // Entries follow the Checksum values: Ccitt is index 2 here and is saved as 2 in the extras
    // test.
    ASSERT_EQ(checksums.size(), 5u);
    EXPECT_EQ(checksums[2].text, "CRC-16/CCITT (高字节在前)");
    EXPECT_EQ(checksums[3].text, "异或校验 XOR");
    EXPECT_EQ(checksums[4].text, "累加和 (8位)");
    EXPECT_EQ(dlg_->m_sendSuffix.checksum, Checksum::Modbus);
    EXPECT_EQ(pane(kSuffixPane), " +CRC16");

    tk::testing::WhenMenuShown([&] { tk::testing::ClickMenuEntry("发送时添加校验"); });
    tk::testing::WhenMenuShown([&] {
        checksums = tk::testing::ShownMenuEntries();
        tk::testing::ClickMenuEntry("无");
    });
    tk::testing::RightClick(*dlg_, IDC_SEND_TEXT);
    // The entries were read before None was clicked, so entry 1, Modbus, is the one shown checked.
    EXPECT_TRUE(checksums[1].checked);
    EXPECT_EQ(dlg_->m_sendSuffix.checksum, Checksum::None);
    // With no suffix the suffix pane is removed, leaving four parts.
    EXPECT_EQ(g_statusBar.GetParts(), 4);
}

TEST_F(SendSuffixTest, KeptInTheExtrasFileWhileTheSettingsFileStaysAsItWas) {
    start();
    stop();
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName)) << "no extra used, no file";
    // Taken after a run with the defaults, so any later write of suffix values into the settings
    // file would show as a difference.
    const std::string settingsBefore = fileText(kSettingsFileName);

    start();
    setSuffix(LineEnding::CrLf, Checksum::Ccitt);
    stop();
    EXPECT_EQ(fileText(kSettingsFileName), settingsBefore);
    const ExtrasValues saved = ReadExtrasFile(kExtrasFileName);
    // The extras file stores the enum values as numbers: CrLf is 3 and Ccitt is 2.
    EXPECT_EQ(saved.lineEnding, 3);
    EXPECT_EQ(saved.checksum, 2);

    start();
    EXPECT_EQ(dlg_->m_sendSuffix.ending, LineEnding::CrLf);
    EXPECT_EQ(dlg_->m_sendSuffix.checksum, Checksum::Ccitt);
    EXPECT_EQ(pane(kSuffixPane), " +CR LF +CCITT");
    setSuffix(LineEnding::None, Checksum::None);
    stop();
    // Back to the defaults: the file that exists says so.
    EXPECT_EQ(ReadExtrasFile(kExtrasFileName), ExtrasValues{});
    EXPECT_TRUE(std::filesystem::exists(kExtrasFileName));
}

}  // namespace
