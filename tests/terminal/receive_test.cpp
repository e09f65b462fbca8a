// The receive path: text and HEX views, held lead bytes, frame gaps, clear,
// view switching and saving the display.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "panel/extend_panel.h"
#include "platform/timer/timer_service.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/extras_file.h"
#include "terminal/globals.h"
#include "terminal/hex_codec.h"
#include "terminal/rx_stamps.h"
#include "terminal/rx_text.h"
#include "tests/terminal/terminal_fixture.h"

extern std::uint32_t g_dwLastRx;

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(RxText, PiecesKeepDoubleByteCharactersWhole) {
    struct Case {
        const char* what;
        std::uint8_t heldBefore;
        bool joinHeld;
        Bytes read;
        std::string piece;
        std::uint8_t heldAfter;
    } cases[] = {
        {"zero shows as blank", 0, true, {0x41, 0x00, 0x42}, "A B", 0},
        {"pair then lead held", 0, true, {0xB0, 0xA1, 0xB0}, "\xB0\xA1", 0xB0},
        {"held lead joins its trail", 0xB0, true, {0xA1, 0x41}, "\xB0\xA1" "A", 0},
        {"held lead after silence dropped", 0xB0, false, {0xA1, 0x41}, "\xA1" "A", 0},
        {"single lead held", 0, true, {0x81}, "", 0x81},
        {"single byte after held lead", 0x81, true, {0x40}, "\x81@", 0},
        {"0x80 never held", 0, true, {0x41, 0x80}, "A\x80", 0},
        {"0xFF never held", 0, true, {0xFF}, "\xFF", 0},
        {"trail that is a lead", 0, true, {0x81, 0x81}, "\x81\x81", 0},
        {"CR without LF passes", 0, true, {0x0D, 0x41}, "\rA", 0},
        {"any byte after a lead is its trail", 0, true, {0xC4, 0x0A, 0xC4}, "\xC4\n", 0xC4},
    };
    for (const Case& c : cases) {
        std::uint8_t held = c.heldBefore;
        std::string piece = BuildTextPiece(c.read.data(), static_cast<std::uint32_t>(c.read.size()),
                                           held, c.joinHeld);
        EXPECT_EQ(piece, c.piece) << c.what;
        EXPECT_EQ(held, c.heldAfter) << c.what;
    }
}

class ReceiveTest : public TerminalTest {
protected:
    // A read after the device was quiet for quietMs.
    void feed(const Bytes& bytes, std::uint32_t quietMs = 0) {
        dlg_->TakeReceivedBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), quietMs);
    }
    std::string shown() { return dlg_->m_editReceive.GetWindowText(); }
};

TEST_F(ReceiveTest, ViewsGrowWithEveryRead) {
    start();
    feed({0x41, 0x00, 0x42});
    EXPECT_EQ(dlg_->m_strRxText, "A B");
    EXPECT_EQ(dlg_->m_strRxHex, "41 00 42 ");
    EXPECT_EQ(shown(), "41 00 42 ");  // HEX view shown by default

    // A character split across two reads; the HEX view shows the lead at once.
    feed({0x43, 0xD6});
    EXPECT_EQ(dlg_->m_strRxText, "A BC");
    EXPECT_EQ(dlg_->m_strRxHex, "41 00 42 43 D6 ");
    feed({0xD0, 0x44});
    EXPECT_EQ(dlg_->m_strRxText, "A BC\xD6\xD0" "D");

    // A held lead joins a read that comes within a second; after a second
    // of silence it never reaches the text view.
    const std::uint32_t now = 100000;
    platform::holdClockMs(now);
    feed({0xB0});
    g_dwLastRx = now - 999;
    feed({0xA1});
    EXPECT_EQ(dlg_->m_strRxText, "A BC\xD6\xD0" "D\xB0\xA1");
    feed({0xB0});
    g_dwLastRx = now - 1000;
    feed({0xA1, 0x41});
    platform::releaseClockMs();
    EXPECT_EQ(dlg_->m_strRxText, "A BC\xD6\xD0" "D\xB0\xA1\xA1" "A");
    EXPECT_EQ(dlg_->m_strRxHex, "41 00 42 43 D6 D0 44 B0 A1 B0 A1 41 ");
}

TEST_F(ReceiveTest, FrameGapBreaksLinesInTheDisplayOnly) {
    start();
    g_extendPanel.m_bNewline = 1;
    g_extendPanel.m_nFrameGap = 500;
    feed({0x31}, 5000);  // the first data: the display is empty, no break
    feed({0x32}, 500);   // a pause of exactly the gap starts a line
    feed({0x33}, 499);
    EXPECT_EQ(shown(), "31 \r\n32 33 ");
    EXPECT_EQ(dlg_->m_strRxHex, "31 32 33 ");

    tk::testing::Click(*dlg_, IDC_HEX_SHOW);  // to the text view: breaks are gone
    EXPECT_EQ(dlg_->m_bHexShow, 0);
    EXPECT_EQ(shown(), "123");
    tk::testing::Click(*dlg_, IDC_HEX_SHOW);
    EXPECT_EQ(shown(), "31 32 33 ");
    g_extendPanel.m_bNewline = 0;
}

// Stamps with the clocks held: each read is (bytes, clockMs, local time of
// day, quiet before it); a line's stamp is the time of the read that
// brought its first byte.
TEST_F(ReceiveTest, StampsStartLinesAndFrameGapsWithTheTimeOfTheirFirstByte) {
    start();
    struct Read {
        std::string bytes;
        std::uint32_t clockMs, msOfDay, quietMs;
    };
    const std::uint32_t t0 = 55800125;  // 15:30:00.125
    const std::vector<Read> lines = {
        {"ab\ncd", 1000, t0, 5000}, {"e\n", 1125, t0 + 125, 10}, {"f", 1400, t0 + 400, 20}};
    // Modbus: a request, its answer after a pause, a second answer in two reads.
    const std::vector<Read> frames = {{"\x01\x03", 1000, t0, 5000},
                                      {std::string("\x00\x0A", 2), 1010, t0 + 10, 10},
                                      {"\x01\x83", 1700, t0 + 700, 690},
                                      {"\x02", 3705, 86399999, 2005},
                                      {"\x0A", 3706, 0, 1}};
    struct Case {
        const char* what;
        StampKind kind;
        bool hex, frameGaps;
        const std::vector<Read>& reads;
        std::string shown;
    } cases[] = {
        {"clock, text", StampKind::Clock, false, false, lines,
         "[15:30:00.125] ab\n[15:30:00.125] cde\n[15:30:00.525] f"},
        {"since, text", StampKind::Since, false, false, lines,
         "[+0.000] ab\n[+0.000] cde\n[+0.400] f"},
        {"since, text with frame gaps", StampKind::Since, false, true, frames,
         // An empty line has no stamp; the lead byte 0x83 is held, then dropped.
         "[+0.000] \x01\x03 \n\r\n[+0.700] \x01\r\n[+2.005] \x02\n"},
        {"clock, HEX at frame gaps", StampKind::Clock, true, true, frames,
         "[15:30:00.125] 01 03 00 0A \r\n[15:30:00.825] 01 83 \r\n[23:59:59.999] 02 0A "},
        {"since, HEX at frame gaps", StampKind::Since, true, true, frames,
         "[+0.000] 01 03 00 0A \r\n[+0.700] 01 83 \r\n[+2.005] 02 0A "},
        {"since, HEX without frame gaps: the first line only", StampKind::Since, true, false,
         frames, "[+0.000] 01 03 00 0A 01 83 02 0A "},
        {"none: as without stamps", StampKind::None, true, true, frames,
         "01 03 00 0A \r\n01 83 \r\n02 0A "},
    };
    for (const Case& c : cases) {
        tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);
        if ((dlg_->m_bHexShow == 1) != c.hex) tk::testing::Click(*dlg_, IDC_HEX_SHOW);
        g_extendPanel.m_bNewline = c.frameGaps ? 1 : 0;
        g_extendPanel.m_nFrameGap = 500;
        dlg_->m_stampKind = c.kind;
        for (const Read& read : c.reads) {
            platform::holdClockMs(read.clockMs);
            platform::holdLocalMsOfDay(read.msOfDay);
            feed(Bytes(read.bytes.begin(), read.bytes.end()), read.quietMs);
        }
        EXPECT_EQ(shown(), c.shown) << c.what;
        EXPECT_EQ(dlg_->m_editReceive.GetTextLength(), static_cast<tk::TextPos>(c.shown.size()));
    }
    platform::releaseClockMs();
    platform::releaseLocalMsOfDay();
    g_extendPanel.m_bNewline = 0;
    dlg_->m_stampKind = StampKind::None;
}

// The stamps' kind from the display's menu, by mouse and by keyboard; it
// comes back at the next start from the extras file.
TEST_F(ReceiveTest, StampsAreChosenFromTheDisplaysMenuAndKept) {
    start();
    std::vector<tk::testing::ShownMenuEntry> top, kinds;
    tk::testing::WhenMenuShown([&] {
        top = tk::testing::ShownMenuEntries();
        tk::testing::ClickMenuEntry("行首时间戳");
    });
    tk::testing::WhenMenuShown([&] {
        kinds = tk::testing::ShownMenuEntries();
        tk::testing::ClickMenuEntry("时钟时间 [时:分:秒.毫秒]");
    });
    tk::testing::RightClick(*dlg_, IDC_RECEIVE);
    ASSERT_EQ(top.size(), 9u);  // copy, select all, a separator, ours (search last)
    EXPECT_EQ(top[2].text, "");
    EXPECT_EQ(top[3].text, "行首时间戳");
    EXPECT_TRUE(top[3].submenu);
    EXPECT_EQ(top[4].text, "记录到文件");
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_TRUE(kinds[0].checked);
    EXPECT_EQ(kinds[0].text, "无");
    EXPECT_EQ(kinds[2].text, "距上一行的时间 [+秒.毫秒]");
    EXPECT_EQ(dlg_->m_stampKind, StampKind::Clock);
    platform::holdLocalMsOfDay(3723004);
    feed({0x41});
    platform::releaseLocalMsOfDay();
    EXPECT_EQ(shown(), "[01:02:03.004] 41 ");

    // Shift+F10, the submenu by its access key, the kind by its own; Esc
    // twice after the menu key changes nothing.
    tk::testing::Focus(*dlg_, IDC_RECEIVE);
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('T'); });
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('D'); });
    tk::testing::PressKey(tk::VK_F1 + 9, tk::MOD_SHIFT);
    EXPECT_EQ(dlg_->m_stampKind, StampKind::Since);
    tk::testing::WhenMenuShown([&] { tk::testing::PressKey('T'); });
    tk::testing::WhenMenuShown([&] {
        tk::testing::PressKey(tk::VK_UP);
        tk::testing::PressKey(tk::VK_ESCAPE);
        tk::testing::PressKey(tk::VK_ESCAPE);
    });
    tk::testing::PressKey(tk::VK_APPS);
    EXPECT_EQ(dlg_->m_stampKind, StampKind::Since);
    EXPECT_EQ(shown(), "[01:02:03.004] 41 ");  // the lines shown keep their stamps

    stop();
    EXPECT_EQ(ReadExtrasFile(kExtrasFileName).stamps, static_cast<int>(StampKind::Since));
    start();
    EXPECT_EQ(dlg_->m_stampKind, StampKind::Since);
}

TEST_F(ReceiveTest, ClearResetsViewsAndBothCounters) {
    start();
    g_comPort.m_nRxTotal = 7;
    g_comPort.m_nTxTotal = 9;
    feed({0x41, 0xB0});
    tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(dlg_->m_strRxText, "");
    EXPECT_EQ(dlg_->m_strRxHex, "");
    EXPECT_EQ(dlg_->m_chPendingLead, 0);
    EXPECT_EQ(g_comPort.m_nRxTotal, 0u);
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_EQ(pane(kCounterPane), " Rx:0  Tx:0");
}

TEST_F(ReceiveTest, SavingWritesTheDisplayedBytesExactly) {
    testing_support::TempDir dir;
    start();
    struct Case {
        Bytes received;
        bool hexShown;
        std::string file;
    } cases[] = {{{}, true, ""},
                 {{0x41, 0x0D, 0xC4, 0xE3}, false, "A\r\xC4\xE3"},
                 {{0x41, 0x0D, 0xC4, 0xE3}, true, "41 0D C4 E3 "}};
    int n = 0;
    for (const Case& c : cases) {
        tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);
        if ((dlg_->m_bHexShow == 1) != c.hexShown) tk::testing::Click(*dlg_, IDC_HEX_SHOW);
        if (!c.received.empty()) feed(c.received);
        std::string path = dir.file("saved" + std::to_string(n++) + ".txt");
        tk::modal_seam::ClearRecords();
        tk::modal_seam::QueueFileAnswer(path);
        tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), c.file);
        ASSERT_EQ(boxTexts().size(), 1u);
        EXPECT_EQ(boxTexts()[0], "保存数据成功!");
        auto dialogs = tk::modal_seam::FileDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, "保存窗口");
        EXPECT_EQ(dialogs[0].defaultExt, "txt");
        EXPECT_EQ(dialogs[0].filter, "文本文档(*.txt)|*.txt|所有文件(*.*)|*.*||");
    }
}

TEST_F(ReceiveTest, SaveThatCannotBeWrittenIsReported) {
    start();
    feed({0x41});
    tk::modal_seam::ClearRecords();
    tk::modal_seam::QueueFileAnswer(std::string("/nonexistent-dir/x.txt"));
    tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts()[0], "保存数据成功!");
    EXPECT_EQ(shown(), "41 ");
    tk::modal_seam::QueueFileAnswer(std::nullopt);  // cancel: nothing at all
    tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
    EXPECT_EQ(boxTexts().size(), 1u);
}

TEST_F(ReceiveTest, BytesFromTheDeviceReachTheDisplayAndTheCounter) {
    auto& device = bind(7);
    start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    settle();
    std::string data(20000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    // The window thread must go on serving the notices while the device
    // writes more than the pty holds.
    std::thread writer([&] { device.writeAll(data); });
    ASSERT_TRUE(tk::testing::ProcessEventsUntil(
        [&] { return g_comPort.m_nRxTotal == data.size(); }, 10000))
        << g_comPort.m_nRxTotal << " of " << data.size();
    EXPECT_EQ(dlg_->m_strRxHex.size(), 3 * data.size());
    EXPECT_EQ(shown().size(), 3 * data.size());
    writer.join();
    EXPECT_EQ(pane(kCounterPane), " Rx:20000  Tx:0");
}

TEST_F(ReceiveTest, TheDisplayRefusesEveryChangeButCopiesAndKeepsGrowing) {
    start();
    feed({0x41, 0x42});
    tk::testing::Focus(*dlg_, IDC_RECEIVE);
    tk::testing::TypeText("xyz");
    tk::testing::PressKey(tk::VK_BACK);
    tk::testing::PressKey(tk::VK_DELETE);
    tk::testing::PressKey('V', tk::MOD_CONTROL);
    tk::testing::PressKey('X', tk::MOD_CONTROL);
    EXPECT_EQ(shown(), "41 42 ");
    tk::testing::PressKey('A', tk::MOD_CONTROL);
    int start = -1, end = -1;
    dlg_->m_editReceive.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 6);
    tk::testing::PressKey('C', tk::MOD_CONTROL);
    EXPECT_EQ(tk::testing::ClipboardText(), "41 42 ");

    // Bytes arriving while the user has a selection go to the end; the
    // selection is not replaced.
    dlg_->m_editReceive.SetSel(0, 3);
    feed({0x43});
    EXPECT_EQ(shown(), "41 42 43 ");
}

// The views and the display as the receive path built them when each kept
// its own copy: pieces appended to two strings, and the shown one (with
// breaks) to the display's text.
// Stamps go in as each line of the display gets its first character.
struct CopiedViews {
    std::string text, hex, display;
    std::uint8_t held = 0;
    bool stamped = false;
    std::uint32_t lastStampMs = 0;

    void Read(const Bytes& bytes, bool soon, bool gap, bool hexShown, StampKind stamps = {},
              ReadTime time = {}) {
        std::string piece =
            BuildTextPiece(bytes.data(), static_cast<std::uint32_t>(bytes.size()), held, soon);
        std::string h;
        BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), h);
        text += piece;
        hex += h;
        if (gap && !display.empty()) display += "\r\n";
        for (const char c : hexShown ? h : piece) {
            if (stamps != StampKind::None && (display.empty() || display.back() == '\n'))
                display += Stamp(stamps, time);
            display += c;
        }
    }
    std::string Stamp(StampKind kind, ReadTime time) {
        std::uint32_t value = time.msOfDay;
        if (kind == StampKind::Since) value = stamped ? time.clockMs - lastStampMs : 0;
        stamped = true;
        lastStampMs = time.clockMs;
        return StampText(kind, value);
    }
    void Switch(bool hexShown) {
        display = hexShown ? hex : text;
        stamped = false;
    }
};

// Random reads with every decision the receive path takes (held lead bytes
// joined or dropped, frame-gap breaks, stamps of each kind, switches, the
// shown view changed without a switch, clears): the views, what the display
// shows, its length, a range of it and what it saves are those of the
// copies.
TEST_F(ReceiveTest, ViewsAndDisplayAreThoseOfKeptCopies) {
    testing_support::TempDir dir;
    start();
    g_extendPanel.m_bNewline = 1;
    g_extendPanel.m_nFrameGap = 500;
    std::mt19937 random(5);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    // Bytes heavy in lead bytes, zeros and line ends; some reads are floods.
    const auto nextRead = [&] {
        const std::uint8_t kinds[] = {0x81, 0xB0, 0xA1, 0x00, 0x0D, 0x0A, 0x41, 0x80, 0xFF, 0x20};
        Bytes read(1 + random() % (chance(10) ? 3000 : 9));
        const bool flood = chance(10);
        const std::uint8_t fill = kinds[random() % std::size(kinds)];
        for (std::uint8_t& b : read)
            b = flood        ? fill
                : chance(50) ? kinds[random() % std::size(kinds)]
                             : static_cast<std::uint8_t>(random());
        return read;
    };
    CopiedViews copies;
    int saves = 0;
    std::uint32_t now = 4294960000u;  // the clock wraps on the way
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (chance(3)) {
            tk::testing::Click(*dlg_, IDC_HEX_SHOW);
            copies.Switch(dlg_->m_bHexShow == 1);
        } else if (chance(3)) {
            dlg_->m_stampKind = static_cast<StampKind>(random() % kStampKindCount);
        } else if (chance(2)) {
            tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);
            copies = CopiedViews();
        } else if (chance(2)) {
            dlg_->m_bHexShow = 1 - dlg_->m_bHexShow;  // the view shown by the next reads only
        } else {
            const bool soon = chance(80), gap = chance(30);
            const std::uint32_t since = gap ? (soon ? 700 : 1200) : (soon ? 100 : 1100);
            if (!soon && !gap) g_extendPanel.m_nFrameGap = 1500;
            now += static_cast<std::uint32_t>(1 + random() % 3000);
            platform::holdClockMs(now);
            platform::holdLocalMsOfDay(static_cast<std::uint32_t>(random() % 86400000));
            g_dwLastRx = now - since;
            const Bytes read = nextRead();
            copies.Read(read, soon, since >= g_extendPanel.m_nFrameGap, dlg_->m_bHexShow != 0,
                        dlg_->m_stampKind, {now, platform::localMsOfDay()});
            feed(read, since);
            g_extendPanel.m_nFrameGap = 500;
        }
        ASSERT_EQ(dlg_->m_chPendingLead, copies.held);
        ASSERT_EQ(dlg_->m_strRxText, copies.text);
        ASSERT_EQ(dlg_->m_strRxHex, copies.hex);
        ASSERT_EQ(dlg_->m_editReceive.GetTextLength(),
                  static_cast<tk::TextPos>(copies.display.size()));
        if (step % 50 != 0) continue;
        ASSERT_EQ(shown(), copies.display);
        const std::size_t from = random() % (copies.display.size() + 1);
        const std::size_t to = from + random() % (copies.display.size() - from + 1);
        ASSERT_EQ(dlg_->m_editReceive.GetTextRange(static_cast<tk::TextPos>(from),
                                                   static_cast<tk::TextPos>(to)),
                  copies.display.substr(from, to - from));
        std::string path = dir.file("saved" + std::to_string(saves++) + ".txt");
        tk::modal_seam::QueueFileAnswer(path);
        tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        ASSERT_EQ(content.str(), copies.display);
    }
    platform::releaseClockMs();
    platform::releaseLocalMsOfDay();
    g_extendPanel.m_bNewline = 0;
    dlg_->m_stampKind = StampKind::None;
}

TEST_F(ReceiveTest, CountersReadUnsignedPastTwoGigabytes) {
    start();
    g_comPort.m_nRxTotal = 3000000000u;
    g_comPort.m_nTxTotal = 4294967295u;
    feed({0x41});
    EXPECT_EQ(pane(kCounterPane), " Rx:3000000000  Tx:4294967295");
}

}  // namespace
