// The receive display on Windows, the control of our own painted with GDI:
// the program's calls (bytes kept exactly, content shown without a copy),
// appends that grow the lines and the scroll bar, selection by mouse and by
// keys on character boundaries, copy as UTF-16, select all, the context
// menu, a content of 100 MB shown and scrolled at once, and the HEX view's
// lines. Mouse input is posted to the control at the places of characters,
// measured with the control's own font; the scroll bar's thumb, a drag held
// outside the view and the menu keys get the system's own input (SendInput),
// as a user's hand gives it. Run under Wine with a display.
#include "platform/toolkit/win32/receive_display_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/keyboard.h"
#include "platform/toolkit/receive_display.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/win32/window_core.h"

namespace {

using namespace platform::toolkit;
namespace sys = platform::toolkit::win32::sys;
namespace testing_driver = platform::toolkit::testing;
using detail::ReceiveDisplayControl;
using Clock = std::chrono::steady_clock;

constexpr int kDisplay = 21;
constexpr int kFind = 301;

DialogTemplate DisplayTemplate() {
    ControlTemplate display;
    display.kind = ControlKind::Custom;
    display.className = kReceiveDisplayClass;
    display.id = kDisplay;
    display.x = 5;
    display.y = 5;
    display.cx = 200;
    display.cy = 100;
    display.style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER;
    DialogTemplate t;
    t.cx = 210;
    t.cy = 110;
    t.style = DS_CAPTION | DS_VISIBLE;
    t.controls = {display};
    return t;
}

class DisplayDialog : public Dialog {
public:
    DisplayDialog() : Dialog(DisplayTemplate()) {}
    int changes = 0;
    std::vector<int> commands;

protected:
    const MessageMap* GetMessageMap() const override {
        using M = MapFor<DisplayDialog>;
        static const MessageMap map({M::OnCommand(EN_CHANGE, kDisplay, &DisplayDialog::OnChange),
                                     M::OnCommand(0, kFind, &DisplayDialog::OnFind)});
        return &map;
    }

private:
    void OnChange() { ++changes; }
    void OnFind() { commands.push_back(kFind); }
};

// Content that grows at its end, as the terminal's store does.
class GrowingContent : public DisplayContent {
public:
    std::string bytes;
    TextPos Size() const override { return static_cast<TextPos>(bytes.size()); }
    void Read(TextPos pos, char* out, std::size_t n) const override {
        bytes.copy(out, n, static_cast<std::size_t>(pos));
    }
};

// 100 MB that exist only as a rule: lines of 40 bytes, "行", the line's
// number, blanks, CR LF.
class SyntheticContent : public DisplayContent {
public:
    static constexpr TextPos kLine = 40;
    TextPos size = TextPos{100} << 20;
    TextPos Size() const override { return size; }
    void Read(TextPos pos, char* out, std::size_t n) const override {
        char line[kLine];
        for (TextPos at = pos; at < pos + static_cast<TextPos>(n);) {
            LineOf(at / kLine, line);
            const TextPos column = at % kLine;
            const TextPos take = std::min(kLine - column, pos + static_cast<TextPos>(n) - at);
            std::memcpy(out + (at - pos), line + column, static_cast<std::size_t>(take));
            at += take;
        }
    }
    static void LineOf(TextPos index, char* line) {
        std::memset(line, ' ', kLine);
        line[0] = line[1] = '\xD0';
        std::to_chars(line + 2, line + kLine - 2, index);
        line[kLine - 2] = '\r';
        line[kLine - 1] = '\n';
    }
};

class WinDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterReceiveDisplayClass();
        ASSERT_TRUE(dialog.Create());
        ASSERT_NE(Control(), nullptr);
    }
    ReceiveDisplay& display() {
        return *dynamic_cast<ReceiveDisplay*>(dialog.GetDlgItem(kDisplay));
    }
    HWND hwnd() { return display().Core()->hwnd; }
    ReceiveDisplayControl* Control() { return detail::DisplayOf(hwnd()); }
    SCROLLINFO Bar() {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        ::GetScrollInfo(hwnd(), SB_VERT, &info);
        return info;
    }
    // The width of a character in the control's font, in pixels.
    int CharWidth(wchar_t c) {
        HDC dc = ::GetDC(hwnd());
        HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, &c, 1, &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(hwnd(), dc);
        return size.cx;
    }
    // A client point at `x` pixels into the text of row `row`.
    LPARAM At(int row, int x) {
        const int y =
            Control()->TopMargin() + row * Control()->LineHeight() + Control()->LineHeight() / 2;
        return MAKELPARAM(Control()->LeftMargin() + x, y);
    }
    void Mouse(UINT message, WPARAM keys, LPARAM at) {
        ::PostMessageW(hwnd(), message, keys, at);
        testing_driver::ProcessEvents();
    }
    std::pair<TextPos, TextPos> Selection() {
        TextPos start = -1, end = -1;
        display().GetSelection(start, end);
        return {start, end};
    }
    std::wstring ClipboardText() {
        std::wstring text;
        if (!::OpenClipboard(nullptr)) return L"(clipboard closed)";
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
                text = chars;
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
        return text;
    }
    // The line starts from the top line down, as painted.
    std::vector<TextPos> VisibleStarts() {
        detail::DisplayView& view = Control()->View();
        std::vector<TextPos> starts;
        TextPos line = view.Top();
        for (int row = 0; row < view.VisibleLines(); ++row) {
            starts.push_back(line);
            const detail::DisplayView::Line current = view.Layout().LineAt(line);
            if (current.last) break;
            line = current.next;
        }
        return starts;
    }

    ToolkitSession session;
    DisplayDialog dialog;
};

TEST_F(WinDisplayTest, KeepsTheBytesItIsGivenAndShowsContentWithoutACopy) {
    display().SetWindowText("a\nb\r\xFF");  // a lone LF and a byte that starts no character
    EXPECT_EQ(display().GetWindowText(), "a\nb\r\xFF");
    EXPECT_EQ(display().GetWindowTextLength(), 5);
    EXPECT_EQ(dialog.changes, 0);  // a text set by the program raises nothing

    auto content = std::make_shared<GrowingContent>();
    content->bytes = "中\nb";
    display().ShowContent(content);
    EXPECT_EQ(display().GetWindowText(), "中\nb");
    // A CR LF whose halves come in two appends is one line break.
    content->bytes += "\r";
    display().ContentAppended();
    content->bytes += "\nc";
    display().ContentAppended();
    EXPECT_EQ(display().GetLineCount(), 3);
    EXPECT_EQ(dialog.changes, 2);
    EXPECT_EQ(display().GetTextLength(), 7);
    EXPECT_EQ(display().GetTextRange(2, 5), "\nb\r");
    EXPECT_EQ(Selection(), std::make_pair(TextPos{7}, TextPos{7}));  // the caret follows appends
    // A selection never splits a character: 1 falls back to the start of 中.
    display().SetSelection(1, 4);
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, TextPos{4}));
    int start = -1, end = -1;
    display().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);

    // Text given to it is its own again; the content is no longer read.
    display().SetWindowText("x");
    content->bytes += "more";
    display().ContentAppended();
    EXPECT_EQ(display().GetWindowText(), "x");
    display().SetSel(1, 1);
    display().ReplaceSel("yz");
    EXPECT_EQ(display().GetWindowText(), "xyz");
    EXPECT_EQ(dialog.changes, 3);
}

TEST_F(WinDisplayTest, AppendingGrowsTheLinesAndTheScrollRangeAndKeepsTheEndInView) {
    auto content = std::make_shared<GrowingContent>();
    display().ShowContent(content);
    const int page = Control()->View().VisibleLines();
    ASSERT_GT(page, 2);
    int lastMax = Bar().nMax;
    for (int i = 0; i < 3 * page; ++i) {
        content->bytes += "接收 " + std::to_string(i) + "\r\n";
        display().ContentAppended();
    }
    EXPECT_EQ(display().GetLineCount(), 3 * page + 1);
    const SCROLLINFO bar = Bar();
    EXPECT_GT(bar.nMax, lastMax);
    EXPECT_EQ(static_cast<int>(bar.nPage), page);
    // The bar's last place is the last page, and that is what shows.
    EXPECT_EQ(bar.nPos, bar.nMax - static_cast<int>(bar.nPage) + 1);
    EXPECT_EQ(Control()->View().FirstVisibleLine(), 3 * page + 1 - page);
    lastMax = bar.nMax;

    // Scrolling up by the bar leaves the view where the user put it only
    // until the next append brings the caret, at the end, back into view.
    ::SendMessageW(hwnd(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Control()->View().Top(), 0);
    EXPECT_EQ(Bar().nPos, 0);
    content->bytes += "x";
    display().ContentAppended();
    EXPECT_GT(Control()->View().FirstVisibleLine(), 0);
    EXPECT_EQ(Bar().nMax, lastMax);  // "x" joined the empty last line
}

// A device flooding the port appends hundreds of times a second; the
// display paints at most once a frame (16 ms) meanwhile, and shows the
// end in view.
TEST_F(WinDisplayTest, AFloodOfAppendsIsPaintedAtMostOnceAFrame) {
    auto content = std::make_shared<GrowingContent>();
    display().ShowContent(content);
    testing_driver::RunEventLoopFor(100);
    const int before = Control()->Paints();
    const auto began = Clock::now();
    for (int i = 0; i < 400; ++i) {
        content->bytes += "数据 " + std::to_string(i) + "\r\n";
        display().ContentAppended();
        testing_driver::ProcessEvents();
    }
    const auto frames =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count() / 16;
    const int during = Control()->Paints() - before;
    EXPECT_GE(during, 1);
    EXPECT_LE(during, frames + 2);
    EXPECT_EQ(VisibleStarts().back(), content->Size());
}

// The picture: the selection's band in the highlight colour, glyphs on the
// lines there are, nothing below the last line. Read back from the screen.
TEST_F(WinDisplayTest, PaintsTheLinesThereAreAndTheSelectionBand) {
    display().SetWindowText("中文 abc\r\nxyz");
    display().SetSelection(0, 4);
    ::InvalidateRect(hwnd(), nullptr, FALSE);
    ::UpdateWindow(hwnd());
    const int w = CharWidth(L'中');
    const int h = Control()->LineHeight();
    const int left = Control()->LeftMargin();
    const int top = Control()->TopMargin();
    HDC dc = ::GetDC(hwnd());
    // Pixels of colour in the rectangle [x0, x1) x [y0, y1).
    const auto count = [&](int x0, int x1, int y0, int y1, COLORREF colour, bool equal) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (::GetPixel(dc, x, y) == colour) == equal ? 1 : 0;
        return n;
    };
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_GT(count(left, left + 2 * w, top, top + h, highlight, true), 2 * w * h / 2);
    EXPECT_EQ(count(left + 2 * w + 2, left + 4 * w, top, top + h, highlight, true), 0);
    EXPECT_GT(count(left, left + 3 * CharWidth(L'x'), top + h, top + 2 * h, window, false), 5);
    EXPECT_EQ(count(left, left + 4 * w, top + 2 * h, top + 4 * h, window, false), 0);
    ::ReleaseDC(hwnd(), dc);
}

TEST_F(WinDisplayTest, AMouseSelectionOfChineseTextFallsBetweenCharacters) {
    display().SetWindowText("中文字符测试 abc def");
    testing_driver::ProcessEvents();
    const int w = CharWidth(L'中');
    ASSERT_GT(w, 0);
    // Pressed in the left half of the second character, released in the
    // right half of the fourth: from its start to the fifth's start.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, At(0, w + w / 4));
    EXPECT_EQ(::GetFocus(), hwnd());
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, At(0, 3 * w + 3 * w / 4));
    Mouse(WM_LBUTTONUP, 0, At(0, 3 * w + 3 * w / 4));
    EXPECT_EQ(Selection(), std::make_pair(TextPos{2}, TextPos{8}));
    // Shift+click extends from the same anchor.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(0, 5 * w + w / 3));
    Mouse(WM_LBUTTONUP, MK_SHIFT, At(0, 5 * w + w / 3));
    EXPECT_EQ(Selection(), std::make_pair(TextPos{2}, TextPos{10}));
    // A plain click leaves only the caret.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, At(0, w / 4));
    Mouse(WM_LBUTTONUP, 0, At(0, w / 4));
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, TextPos{0}));
    // A double click selects the word under it.
    const int space = CharWidth(L' ');
    const int a = CharWidth(L'a');
    Mouse(WM_LBUTTONDBLCLK, MK_LBUTTON, At(0, 6 * w + space + a + a / 2));
    Mouse(WM_LBUTTONUP, 0, At(0, 6 * w + space + a + a / 2));
    EXPECT_EQ(Selection(), std::make_pair(TextPos{13}, TextPos{16}));
    EXPECT_EQ(display().GetTextRange(13, 16), "abc");
}

TEST_F(WinDisplayTest, KeysMoveTheCaretAndSelectByCharactersAndLines) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "中a行" + std::to_string(i % 10) + "\r\n";
    display().SetWindowText(text);
    testing_driver::Focus(dialog, kDisplay);
    ASSERT_EQ(::GetFocus(), hwnd());
    struct Step {
        const char* name;
        unsigned key;
        unsigned modifiers;
        TextPos start, end;
    };
    const int page = Control()->View().VisibleLines();
    const TextPos line = 8;  // "中a行0\r\n"
    const TextPos size = static_cast<TextPos>(text.size());
    const Step steps[] = {
        {"Shift+Right over a double-byte character", VK_RIGHT, MOD_SHIFT, 0, 2},
        {"Shift+Right again", VK_RIGHT, MOD_SHIFT, 0, 3},
        {"Shift+End to the line's end", VK_END, MOD_SHIFT, 0, 6},
        {"Right steps over CR LF", VK_RIGHT, 0, 6, 6},
        {"", VK_RIGHT, 0, 8, 8},
        {"Shift+Down a line", VK_DOWN, MOD_SHIFT, 8, 16},
        {"Left ends the selection at its start", VK_LEFT, 0, 8, 8},
        {"Shift+Left over CR LF", VK_LEFT, MOD_SHIFT, 6, 8},
        {"Home", VK_HOME, 0, 0, 0},
        {"PageDown by a page less one", VK_NEXT, 0, (page - 1) * line, (page - 1) * line},
        {"Shift+PageUp back", VK_PRIOR, MOD_SHIFT, 0, (page - 1) * line},
        {"Ctrl+End", VK_END, MOD_CONTROL, size, size},
        {"Ctrl+Shift+Home", VK_HOME, MOD_CONTROL | MOD_SHIFT, 0, size},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        testing_driver::PressKey(step.key, step.modifiers);
        EXPECT_EQ(Selection(), std::make_pair(step.start, step.end));
    }
    // Typing changes nothing.
    testing_driver::TypeText("x");
    testing_driver::PressKey(VK_DELETE);
    EXPECT_EQ(display().GetWindowText(), text);
}

TEST_F(WinDisplayTest, CopyPutsTheSelectionOnTheClipboardAsUnicodeAndCtrlASelectsAll) {
    display().SetWindowText("收到 中文\nab\r\n");
    testing_driver::Focus(dialog, kDisplay);
    testing_driver::PressKey('A', MOD_CONTROL);
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, TextPos{14}));
    testing_driver::PressKey('C', MOD_CONTROL);
    EXPECT_EQ(ClipboardText(), L"收到 中文\r\nab\r\n");
    display().SetSelection(5, 12);
    testing_driver::PressKey(VK_INSERT, MOD_CONTROL);
    EXPECT_EQ(ClipboardText(), L"中文\r\nab");
    // Without a selection, copy leaves the clipboard alone.
    display().SetSelection(3, 3);
    testing_driver::PressKey('C', MOD_CONTROL);
    EXPECT_EQ(ClipboardText(), L"中文\r\nab");
}

// What the timer saw of the open menu; it then picks by access key.
struct SeenMenu {
    std::vector<std::wstring> texts;
    std::vector<bool> grayed;
    wchar_t pick = 0;
    int ticks = 0;
};
SeenMenu* g_menu = nullptr;

HWND VisibleMenuWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            if (!::IsWindowVisible(hwnd) || std::wstring(name) != L"#32768") return TRUE;
            *reinterpret_cast<HWND*>(data) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK DriveMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    SeenMenu& seen = *g_menu;
    HWND menuWindow = VisibleMenuWindow();
    if (++seen.ticks > 60) {
        ::KillTimer(nullptr, timer);
        ::EndMenu();
        return;
    }
    if (!menuWindow) return;
    ::KillTimer(nullptr, timer);
    auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        seen.texts.push_back(text);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        seen.grayed.push_back(!(state & MF_SEPARATOR) && (state & MF_GRAYED));
    }
    ::PostMessageW(menuWindow, sys::WM_CHAR, seen.pick, 0);
}

TEST_F(WinDisplayTest, TheContextMenuHasCopyAndSelectAllAboveTheProgramsEntries) {
    display().SetWindowText("一二三");
    SetContextMenuExtras(display(), [] {
        MenuEntry find;
        find.id = kFind;
        find.text = "查找(&F)...";
        return std::vector<MenuEntry>{find};
    });
    struct Case {
        const char* name;
        wchar_t pick;
        std::vector<bool> grayed;
        std::pair<TextPos, TextPos> selection;
        std::vector<int> commands;
    };
    const Case cases[] = {
        {"select all, with nothing to copy", L'a', {true, false, false, false}, {0, 6}, {}},
        {"all selected: copy, not select all", L'c', {false, true, false, false}, {0, 6}, {}},
        {"the program's entry", L'f', {false, true, false, false}, {0, 6}, {kFind}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenMenu seen;
        seen.pick = c.pick;
        g_menu = &seen;
        ::SetTimer(nullptr, 0, 50, DriveMenu);
        ::SendMessageW(hwnd(), WM_RBUTTONUP, 0, At(0, 2));
        g_menu = nullptr;
        EXPECT_EQ(seen.texts,
                  (std::vector<std::wstring>{L"复制(&C)", L"全选(&A)", L"", L"查找(&F)..."}));
        EXPECT_EQ(seen.grayed, c.grayed);
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(dialog.commands, c.commands);
    }
    EXPECT_EQ(ClipboardText(), L"一二三");  // chosen "copy"
}

TEST_F(WinDisplayTest, AContentOf100MBShowsItsLastPageAtOnceAndScrollsToTheTop) {
    auto content = std::make_shared<SyntheticContent>();
    const auto began = Clock::now();
    display().ShowContent(content);
    display().SetSelection(display().GetTextLength(), -1);
    display().ScrollCaret();
    ::UpdateWindow(hwnd());
    const auto shown = Clock::now() - began;
    // The last line is the empty one after the last CR LF; the page above it
    // ends with it.
    const std::vector<TextPos> starts = VisibleStarts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back(), content->size);
    EXPECT_EQ(static_cast<int>(starts.size()), Control()->View().VisibleLines());
    EXPECT_EQ(starts.front() % SyntheticContent::kLine, 0);
    const SCROLLINFO bar = Bar();
    EXPECT_EQ(bar.nPos, bar.nMax - static_cast<int>(bar.nPage) + 1);
    // Line ends are found in every byte (memchr), but only what is shown is
    // laid out.
    EXPECT_LT(Control()->View().Layout().BytesLaidOut(), TextPos{4} << 20);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(shown).count(), 10000);

    ::SendMessageW(hwnd(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Control()->View().Top(), 0);
    EXPECT_EQ(Bar().nPos, 0);
    ::SendMessageW(hwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Control()->View().Top(), SyntheticContent::kLine);
    // The thumb dragged to the middle shows the line there (estimated as
    // lines of the width's characters until wrapped, so only roughly): the
    // mapping the bar's 32-bit track position goes through.
    Control()->View().ScrollToBar(Control()->View().ScrollBar().maximum / 2);
    const TextPos top = Control()->View().Top();
    EXPECT_EQ(top % SyntheticContent::kLine, 0);
    EXPECT_GT(top, content->size / 8);
    EXPECT_LT(top, content->size - content->size / 8);
    EXPECT_LT(Control()->View().Layout().BytesLaidOut(), TextPos{8} << 20);

    // Reading the content alone, for comparison with the time to show it.
    {
        std::string block(4096, '\0');
        const auto t = Clock::now();
        for (TextPos at = 0; at + 4096 <= content->size; at += 4096)
            content->Read(at, block.data(), 4096);
        std::printf(
            "[ figures  ] reading the 100 MB content alone: %lld ms\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count()));
    }

    // What an append and a paint cost at this size (printed, not asserted).
    display().SetSelection(display().GetTextLength(), -1);
    const int appends = 200;
    auto appendTime = Clock::duration::zero();
    for (int i = 0; i < appends; ++i) {
        content->size += 4096;
        const auto t = Clock::now();
        display().ContentAppended();
        appendTime += Clock::now() - t;
    }
    ::InvalidateRect(hwnd(), nullptr, FALSE);
    ::UpdateWindow(hwnd());
    std::printf(
        "[ figures  ] 100 MB: shown in %lld ms; an append of 4 KiB %lld us; a paint %lld us\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(appendTime).count() / appends),
        static_cast<long long>(Control()->LastPaint().count()));
    EXPECT_EQ(VisibleStarts().back(), content->size - content->size % SyntheticContent::kLine);
}

TEST_F(WinDisplayTest, TheHexViewWrapsAtBlanksIntoLinesOfWholeBytes) {
    auto content = std::make_shared<GrowingContent>();
    display().ShowContent(content);
    for (int i = 0; i < 300; ++i) {
        content->bytes += "4A 0D ";
        display().ContentAppended();
    }
    display().SetSelection(0, 0);
    const std::vector<TextPos> starts = VisibleStarts();
    ASSERT_GT(starts.size(), 2u);
    const TextPos perLine = starts[1] - starts[0];
    EXPECT_EQ(perLine % 3, 0);
    // A line holds the groups whose digits fit the width (its last blank
    // may hang past the edge); the next group's digits would not.
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    const int room = client.right - 2 * Control()->LeftMargin();
    int width = 0;
    for (TextPos i = 0; i + 1 < perLine; ++i)
        width += CharWidth(static_cast<wchar_t>(content->bytes[i]));
    EXPECT_LE(width, room);
    width += CharWidth(L' ') + CharWidth(static_cast<wchar_t>(content->bytes[perLine])) +
             CharWidth(static_cast<wchar_t>(content->bytes[perLine + 1]));
    EXPECT_GT(width, room);
    for (std::size_t i = 1; i + 1 < starts.size(); ++i) EXPECT_EQ(starts[i] % 3, 0);
    EXPECT_GE(display().GetLineCount(), static_cast<int>(1800 / perLine));
}

// --- the system's own input

// A mouse move to a screen point, with button changes there; the system
// gives it to the window under the pointer or to the one holding the capture.
void SendMouse(POINT screen, DWORD buttons = 0) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute moves count in 65536ths of the screen; rounded up they land on
    // the pixel itself.
    input.mi.dx = (screen.x * 65536 + width - 1) / width;
    input.mi.dy = (screen.y * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    ::SendInput(1, &input, sizeof input);
}

// Keys pressed in order, then released in reverse order.
void SendChord(std::vector<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Steps taken one a tick from a thread timer, so that they go on while a
// modal loop of the system's (the scroll bar's drag, a popup menu) holds the
// thread. A step that returns false is tried again at the next tick. Past
// the time given the steps are dropped, the button let go and any menu
// closed, so that a failing test leaves no loop running.
class TimedSteps {
public:
    explicit TimedSteps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {}

    bool Run(int timeoutMs) {
        current_ = this;
        maxTicks_ = timeoutMs / kTickMs;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, kTickMs, &TimedSteps::Tick);
        testing_driver::ProcessEventsUntil([&] { return next_ == steps_.size() || gaveUp_; },
                                           timeoutMs + 1000);
        ::KillTimer(nullptr, timer);
        current_ = nullptr;
        return next_ == steps_.size();
    }

private:
    static constexpr int kTickMs = 60;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        TimedSteps* self = current_;
        if (!self || self->gaveUp_ || self->next_ == self->steps_.size()) return;
        if (++self->ticks_ > self->maxTicks_) {
            self->gaveUp_ = true;
            POINT at{};
            ::GetCursorPos(&at);
            SendMouse(at, MOUSEEVENTF_LEFTUP);
            ::EndMenu();
            return;
        }
        if (self->steps_[self->next_]()) ++self->next_;
    }

    static inline TimedSteps* current_ = nullptr;
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    int maxTicks_ = 0;
    bool gaveUp_ = false;
};

// Puts the pointer back where it was: later tests' menus open where it is.
class KeptCursor {
public:
    KeptCursor() { ::GetCursorPos(&at_); }
    ~KeptCursor() { ::SetCursorPos(at_.x, at_.y); }
    KeptCursor(const KeptCursor&) = delete;
    KeptCursor& operator=(const KeptCursor&) = delete;

private:
    POINT at_{};
};

std::string NumberedLines(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "行 " + std::to_string(i) + "\r\n";
    return text;
}

// Pressed on the thumb and moved with the button held, the system drags the
// thumb itself (its own tracking loop): the view follows each move, the
// caret stays, and the bar's end shows the last page.
TEST_F(WinDisplayTest, DraggingTheScrollBarsThumbScrollsAlongToTheLastPage) {
    const int lines = 300;
    const std::string text = NumberedLines(lines);
    display().SetWindowText(text);
    ::SendMessageW(hwnd(), WM_VSCROLL, SB_TOP, 0);
    testing_driver::ProcessEvents();
    ASSERT_EQ(Control()->View().Top(), 0);
    const int page = Control()->View().VisibleLines();
    const std::int64_t lastTop = lines + 1 - page;  // the empty line after the last CR LF counts

    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(::GetScrollBarInfo(hwnd(), OBJID_VSCROLL, &bar));
    const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
    const int thumb = bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
    // How far the thumb can go: from its bottom edge to the lower arrow.
    const int room = bar.rcScrollBar.bottom - bar.dxyLineButton - bar.rcScrollBar.top -
                     bar.xyThumbBottom;
    ASSERT_GT(room, 20);

    KeptCursor keptCursor;
    ::SetForegroundWindow(dialog.Core()->hwnd);
    std::vector<std::int64_t> held;  // the view's first line after each move, button down
    const auto moveTo = [&](int y, bool sampleFirst) {
        return [&, y, sampleFirst] {
            if (sampleFirst) held.push_back(Control()->View().FirstVisibleLine());
            SendMouse({x, y});
            return true;
        };
    };
    TimedSteps steps({
        [&] {
            SendMouse({x, thumb}, MOUSEEVENTF_LEFTDOWN);
            return true;
        },
        moveTo(thumb + room / 4, false),
        moveTo(thumb + room / 2, true),
        moveTo(thumb + 3 * room / 4, true),
        // Onto the lower arrow, past the thumb's last place: it stops at its
        // end. (Dragged far off the bar the system puts the thumb back where
        // the drag began.)
        moveTo(bar.rcScrollBar.bottom - 1, true),
        [&] {
            held.push_back(Control()->View().FirstVisibleLine());
            SendMouse({x, bar.rcScrollBar.bottom - 1}, MOUSEEVENTF_LEFTUP);
            return true;
        },
        [&] { return ::GetCapture() == nullptr; },
    });
    ASSERT_TRUE(steps.Run(5000));
    ASSERT_EQ(held.size(), 4u);
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_GT(held[i], held[i - 1]) << i;
    EXPECT_GT(held[0], 0);  // it followed before the button was let go
    const auto lastTopAsReal = static_cast<double>(lastTop);
    EXPECT_NEAR(static_cast<double>(held[1]), lastTopAsReal / 2, lastTopAsReal / 8);
    EXPECT_EQ(held[3], lastTop);

    EXPECT_EQ(Control()->View().FirstVisibleLine(), lastTop);
    EXPECT_EQ(VisibleStarts().back(), static_cast<TextPos>(text.size()));
    const SCROLLINFO after = Bar();
    EXPECT_EQ(after.nPos, after.nMax - static_cast<int>(after.nPage) + 1);
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, TextPos{0}));
}

// A selection dragged with the button held below the view scrolls it down
// on a timer, with the selection's end on the last line shown, though the
// mouse no longer moves; above the view, up to the top. Let go, it stops.
TEST_F(WinDisplayTest, ASelectionHeldOutsideTheViewScrollsItTowardsTheMouseUntilLetGo) {
    const int lines = 400;
    const std::string text = NumberedLines(lines);
    display().SetWindowText(text);
    ::SendMessageW(hwnd(), WM_VSCROLL, SB_TOP, 0);
    ::SetForegroundWindow(dialog.Core()->hwnd);
    testing_driver::ProcessEvents();
    detail::DisplayView& view = Control()->View();
    const int page = view.VisibleLines();
    const int h = Control()->LineHeight();
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    const auto screen = [&](LPARAM at) {
        POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        ::ClientToScreen(hwnd(), &point);
        return point;
    };
    const auto line = [&](int i) { return static_cast<TextPos>(NumberedLines(i).size()); };
    KeptCursor keptCursor;

    // Pressed at the start of the second line, held two lines below the
    // view at its left edge (the start of every line there).
    const LPARAM below = MAKELPARAM(0, client.bottom + 2 * h);
    const LPARAM above = MAKELPARAM(0, -2 * h);
    SendMouse(screen(At(1, 0)), MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(testing_driver::ProcessEventsUntil([&] { return ::GetCapture() == hwnd(); }, 2000));
    SendMouse(screen(below));
    ASSERT_TRUE(testing_driver::ProcessEventsUntil([&] { return view.FirstVisibleLine() > 0; }, 2000));
    const std::int64_t first = view.FirstVisibleLine();
    ASSERT_TRUE(testing_driver::ProcessEventsUntil(
        [&] { return view.FirstVisibleLine() >= first + 6; }, 3000));
    std::pair<TextPos, TextPos> selected = Selection();
    EXPECT_EQ(selected.first, line(1));
    EXPECT_EQ(selected.second, VisibleStarts().back());

    SendMouse(screen(below), MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(testing_driver::ProcessEventsUntil([&] { return ::GetCapture() == nullptr; }, 2000));
    const std::int64_t released = view.FirstVisibleLine();
    selected = Selection();
    ASSERT_LT(released + page, lines);  // let go before the end stopped it anyway
    testing_driver::RunEventLoopFor(400);
    EXPECT_EQ(view.FirstVisibleLine(), released);
    EXPECT_EQ(Selection(), selected);

    // Pressed on the last line shown, held above the view: up to the top,
    // the selection's start on the first line.
    const TextPos anchor = line(static_cast<int>(released) + page - 1);
    SendMouse(screen(At(page - 1, 0)), MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(testing_driver::ProcessEventsUntil([&] { return ::GetCapture() == hwnd(); }, 2000));
    SendMouse(screen(above));
    EXPECT_TRUE(testing_driver::ProcessEventsUntil([&] { return view.FirstVisibleLine() == 0; },
                                                   10000));
    EXPECT_EQ(Selection(), std::make_pair(TextPos{0}, anchor));
    SendMouse(screen(above), MOUSEEVENTF_LEFTUP);
    testing_driver::ProcessEventsUntil([&] { return ::GetCapture() == nullptr; }, 2000);
}

// The menu key and Shift+F10 open the focused display's menu near its
// top-left corner; Esc closes it, and nothing it offers has happened.
TEST_F(WinDisplayTest, TheMenuKeysOpenTheContextMenuAndEscClosesItWithNothingDone) {
    display().SetWindowText("一二三四");
    SetContextMenuExtras(display(), [] {
        MenuEntry find;
        find.id = kFind;
        find.text = "查找(&F)...";
        return std::vector<MenuEntry>{find};
    });
    display().SetSelection(2, 4);
    Control()->Copy();  // 二 on the clipboard; a copy of the selection would leave it so
    display().SetSelection(4, 8);
    ::SetForegroundWindow(dialog.Core()->hwnd);
    testing_driver::Focus(dialog, kDisplay);
    ASSERT_EQ(::GetFocus(), hwnd());
    POINT corner{8, 8};
    ::ClientToScreen(hwnd(), &corner);
    struct Case {
        const char* name;
        std::vector<WORD> keys;
    };
    const Case cases[] = {
        {"the menu key", {sys::VK_APPS}},
        {"Shift+F10", {sys::VK_SHIFT, VK_F10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> texts;
        std::vector<bool> grayed;
        RECT shownAt{};
        int quietTicks = 0;
        TimedSteps steps({
            [&] {
                SendChord(c.keys);
                return true;
            },
            [&] {
                HWND menuWindow = VisibleMenuWindow();
                if (!menuWindow) return false;
                ::GetWindowRect(menuWindow, &shownAt);
                auto menu = reinterpret_cast<HMENU>(
                    ::SendMessageW(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
                for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
                    wchar_t entry[64] = {};
                    ::GetMenuStringW(menu, static_cast<UINT>(i), entry, 64, MF_BYPOSITION);
                    texts.push_back(entry);
                    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                    grayed.push_back(!(state & MF_SEPARATOR) && (state & MF_GRAYED));
                }
                SendChord({sys::VK_ESCAPE});
                return true;
            },
            // Closed, and no second menu follows the keys' release.
            [&] {
                quietTicks = VisibleMenuWindow() ? 0 : quietTicks + 1;
                return quietTicks >= 4;
            },
        });
        EXPECT_TRUE(steps.Run(4000));
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"复制(&C)", L"全选(&A)", L"", L"查找(&F)..."}));
        EXPECT_EQ(grayed, (std::vector<bool>{false, false, false, false}));
        EXPECT_EQ(shownAt.left, corner.x);
        EXPECT_EQ(shownAt.top, corner.y);
        EXPECT_EQ(Selection(), std::make_pair(TextPos{4}, TextPos{8}));
        EXPECT_EQ(ClipboardText(), L"二");
        EXPECT_TRUE(dialog.commands.empty());
        EXPECT_EQ(display().GetWindowText(), "一二三四");
        EXPECT_TRUE(::IsWindowVisible(dialog.Core()->hwnd));
        EXPECT_EQ(::GetFocus(), hwnd());
    }
}

}  // namespace
