// The display's view model on its own, with fixed-pitch metrics (64 units a
// character): the column kept by Up and Down, the caret at the end of a
// wrapped line, paging and the scroll bar's mapping. Both backends' controls
// answer keys, clicks and their scroll bars through it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/toolkit/display/receive_display_view.h"

namespace {

using platform::toolkit::detail::DisplayView;
using Key = DisplayView::Key;
using Pos = DisplayView::Pos;

constexpr int kUnit = 64;

struct View {
    DisplayView view;
    View(const std::string& text, int widthInChars, int visibleLines) {
        view.SetWidth(widthInChars * kUnit);
        view.SetVisibleLines(visibleLines);
        view.SetText(text);
    }
    void Press(Key key, bool shift = false) { view.MoveByKey(key, shift, false); }
    Pos Line() { return view.CaretLineStart(); }
};

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "L" + std::to_string(100 + i) + "\r\n";
    return text;
}

TEST(DisplayView, UpAndDownKeepTheirColumnAcrossAShortLine) {
    View v("abcdefgh\r\nab\r\nabcdefgh", 20, 10);  // lines at 0, 10, 14
    v.view.Select(6, 6, false);
    v.Press(Key::Down);
    EXPECT_EQ(v.view.Caret(), 12);  // the short line's end
    v.Press(Key::Down);
    EXPECT_EQ(v.view.Caret(), 20);  // back in the column it started from
    v.Press(Key::Left);
    v.Press(Key::Up);
    EXPECT_EQ(v.view.Caret(), 12);  // a sideways step sets the column anew
    v.Press(Key::Up, true);
    EXPECT_EQ(v.view.Caret(), 5);  // the column of the Left step, not 6
    Pos from = 0, to = 0;
    v.view.Selection(from, to);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 12);
}

TEST(DisplayView, EndOfAWrappedLineShowsThereAndHomeReturnsToItsStart) {
    View v("abcdefghij", 4, 10);  // lines at 0, 4, 8
    v.Press(Key::End);
    EXPECT_EQ(v.view.Caret(), 4);  // where the next line begins...
    EXPECT_EQ(v.Line(), 0);        // ...shown at the end of this one
    v.Press(Key::Home);
    EXPECT_EQ(v.view.Caret(), 0);
    v.Press(Key::End);
    v.Press(Key::Right);
    EXPECT_EQ(v.view.Caret(), 5);
    EXPECT_EQ(v.Line(), 4);
    v.Press(Key::End);
    v.Press(Key::End);  // End again stays
    EXPECT_EQ(v.view.Caret(), 8);
    EXPECT_EQ(v.Line(), 4);
}

TEST(DisplayView, PagesAndTheScrollBarMoveTheViewWithinTheLines) {
    View v(NumberedLines(20), 20, 5);  // 21 lines of 6 bytes (the last empty)
    v.Press(Key::PageDown);
    EXPECT_EQ(v.view.Top(), 4 * 6);  // a page less one line
    EXPECT_EQ(v.Line(), 4 * 6);
    v.Press(Key::PageUp);
    EXPECT_EQ(v.view.Top(), 0);
    EXPECT_EQ(v.Line(), 0);

    const DisplayView::Bar bar = v.view.ScrollBar();
    EXPECT_EQ(bar.maximum, 16);
    EXPECT_EQ(bar.page, 5);
    v.view.ScrollToBar(3);
    EXPECT_EQ(v.view.Top(), 3 * 6);
    v.view.ScrollToBar(INT_MAX);  // the bar's end shows the last page
    EXPECT_EQ(v.view.Top(), 16 * 6);
    v.view.ScrollToBar(0);
    v.view.ScrollLines(100);  // never past the last page
    EXPECT_EQ(v.view.Top(), 16 * 6);
    EXPECT_EQ(v.view.ScrollBar().value, 16);
}

}  // namespace
