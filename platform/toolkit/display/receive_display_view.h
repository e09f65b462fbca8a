// What a receive display shows and where its caret is, without a window
// system: the text (DisplayBytes), its lines (DisplayLayout), the top line
// of the view, the caret and the selection, and what keys and clicks do to
// them. A backend's control owns one, gives it the metrics of its font and
// the size of its view, paints the lines from Top() and maps its scroll bar
// through Bar() and ScrollToBar(). Toolkit-internal.
//
// How it behaves (the same on every backend):
// - The view is anchored by the byte position of its top line, not by a
//   line number, so scrolling and painting cost the visible lines whatever
//   the text's size.
// - The scroll bar counts lines, exact where the layout has wrapped and
//   estimated elsewhere; its int range counts in proportion to the lines
//   past 2^30 of them.
// - The caret never rests inside a double-byte character or between the CR
//   and LF of a break. A caret where a wrapped line continues can show at
//   the end of the line before (atLineEnd).
// - Keys and clicks move the caret and the selection and scroll; nothing
//   here changes the text but the program's calls (SetText, ReplaceSel,
//   ShowContent, ContentAppended).
// Widths are in 1/64 pixel, rows count lines from the top line. Window
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/display/receive_display_bytes.h"
#include "platform/toolkit/display/receive_display_layout.h"

namespace platform::toolkit::detail {

class DisplayView {
public:
    using Pos = DisplayLayout::Pos;
    using Line = DisplayLayout::Line;

    // A character of a line as drawn.
    struct Placed {
        Pos pos;
        DisplayLayout::Char c;
        std::int64_t x;  // from the line's left
        int width;
    };
    // A caret place: a position, and whether it shows at the end of the line
    // before when it is where a wrapped line continues.
    struct Place {
        Pos pos;
        bool atLineEnd;
    };
    enum class Key { Left, Right, Home, End, Up, Down, PageUp, PageDown };
    // The scroll bar: values 0..maximum, a page of `page` lines.
    struct Bar {
        int maximum;
        int page;
        int value;
    };

    DisplayView() : layout_(bytes_) {}
    DisplayView(const DisplayView&) = delete;
    DisplayView& operator=(const DisplayView&) = delete;

    const DisplayBytes& Bytes() const { return bytes_; }
    DisplayLayout& Layout() { return layout_; }
    Pos Size() const { return bytes_.Size(); }

    // --- geometry
    void SetMetrics(DisplayLayout::Measure measure, int tabStop);
    void SetWidth(int width);
    void SetVisibleLines(int lines) { visibleLines_ = lines < 1 ? 1 : lines; }
    int VisibleLines() const { return visibleLines_; }

    // --- text, from the program
    void SetText(std::string_view text);  // caret and view to the start
    void ShowContent(std::shared_ptr<const DisplayContent> content);
    void ReplaceSel(std::string_view text);  // the caret goes after it
    // False when no content is shown (nothing changed).
    bool ContentAppended();

    // --- caret and selection
    void Select(Pos start, Pos end, bool noScroll);  // as the contract's SetSelection
    void Selection(Pos& start, Pos& end) const;      // start <= end
    bool HasSelection() const { return anchor_ != caret_; }
    bool AllSelected() const;
    void SelectAll();
    void MoveCaret(Place to, bool extend);  // and scrolls it into view
    bool MoveByKey(Key key, bool shift, bool ctrl);
    Place HitTest(int row, std::int64_t x);  // row may lie outside the view
    void SelectWordAt(Place place);
    Pos Caret() const { return caret_; }
    Pos CaretLineStart();

    // --- scrolling
    Pos Top() const { return top_; }
    void ScrollCaret();
    void ScrollLines(int lines);
    Bar ScrollBar();
    // The bar moved by the user to value (the last page at its maximum).
    void ScrollToBar(int value);
    std::int64_t FirstVisibleLine() { return layout_.LineIndexOf(top_); }

    // --- what painting needs
    std::vector<Placed> PlaceChars(const Line& line, Pos end);
    std::int64_t XOf(const Line& line, Pos pos);
    // The start of the line `lines` lines above (negative) or below the
    // line that starts at `line`, stopping at the first and the last line.
    Pos LineStepped(Pos line, int lines);
    Place LineEnd(const Line& line) const;

private:
    static constexpr std::int64_t kBarLimit = std::int64_t{1} << 30;

    void Reset();
    void AfterTextChange(Pos caret);
    Place VerticalTarget(int lines);
    Place PlaceAtX(Pos lineStart, std::int64_t x);

    DisplayBytes bytes_;
    DisplayLayout layout_;
    int visibleLines_ = 1;

    Pos top_ = 0;  // start of the top line
    Pos anchor_ = 0;
    Pos caret_ = 0;
    bool caretAtLineEnd_ = false;
    std::int64_t goalX_ = -1;   // the column kept by Up and Down; -1 none
    std::int64_t barStep_ = 1;  // lines per step of the scroll bar
};

}  // namespace platform::toolkit::detail
