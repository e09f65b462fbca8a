#include "platform/toolkit/display/receive_display_view.h"

#include <algorithm>

namespace platform::toolkit::detail {

// --- geometry

void DisplayView::SetMetrics(DisplayLayout::Measure measure, int tabStop) {
    layout_.SetMetrics(std::move(measure), tabStop);
    top_ = layout_.LineStartOf(top_);
}

void DisplayView::SetWidth(int width) {
    layout_.SetWidth(width);
    top_ = layout_.LineStartOf(top_);
}

// --- text

void DisplayView::SetText(std::string_view text) {
    bytes_.Clear();
    bytes_.Append(text);
    Reset();
}

void DisplayView::ShowContent(std::shared_ptr<const DisplayContent> content) {
    bytes_.Show(std::move(content));
    Reset();
}

void DisplayView::Reset() {
    layout_.TextReset();
    top_ = anchor_ = caret_ = 0;
    caretAtLineEnd_ = false;
    goalX_ = -1;
}

void DisplayView::ReplaceSel(std::string_view text) {
    const Pos from = std::min(anchor_, caret_);
    const Pos to = std::max(anchor_, caret_);
    const Pos size = bytes_.Size();
    if (from == size && !bytes_.ShowsContent()) {
        bytes_.Append(text);
        layout_.TextAppended(size);
    } else {
        // Never done by the program, which only appends: rebuilt from here.
        // Shown content is taken into the display's keeping first.
        const std::string tail = bytes_.Copy(to, size);
        bytes_.Truncate(from);
        bytes_.Append(text);
        bytes_.Append(tail);
        layout_.TextReset();
    }
    AfterTextChange(from + static_cast<Pos>(text.size()));
}

bool DisplayView::ContentAppended() {
    if (!bytes_.ShowsContent()) return false;
    const Pos size = bytes_.Size();
    if (bytes_.ContentGrew()) {
        layout_.TextAppended(size);
    } else {
        layout_.TextReset();  // replaced, not grown: shown from its start
        top_ = 0;
    }
    AfterTextChange(bytes_.Size());
    return true;
}

// The caret and the anchor go to caret, which is scrolled into view. An
// append may have joined a CR with its LF: the top line is found again from
// its position.
void DisplayView::AfterTextChange(Pos caret) {
    top_ = layout_.LineStartOf(std::min(top_, bytes_.Size()));
    anchor_ = caret_ = caret;
    caretAtLineEnd_ = false;
    goalX_ = -1;
    ScrollCaret();
}

// --- caret and selection

void DisplayView::Select(Pos start, Pos end, bool noScroll) {
    const Pos size = bytes_.Size();
    if (start < 0) {
        anchor_ = caret_;
    } else {
        anchor_ = layout_.CharStartAtOrBefore(std::min<Pos>(start, size));
        caret_ = layout_.CharStartAtOrBefore(end < 0 ? size : std::min<Pos>(end, size));
    }
    caretAtLineEnd_ = false;
    goalX_ = -1;
    if (!noScroll) ScrollCaret();
}

void DisplayView::Selection(Pos& start, Pos& end) const {
    start = std::min(anchor_, caret_);
    end = std::max(anchor_, caret_);
}

bool DisplayView::AllSelected() const {
    return std::min(anchor_, caret_) == 0 && std::max(anchor_, caret_) == bytes_.Size();
}

void DisplayView::SelectAll() {
    anchor_ = 0;
    caret_ = bytes_.Size();
    caretAtLineEnd_ = false;
    goalX_ = -1;
    ScrollCaret();
}

void DisplayView::MoveCaret(Place to, bool extend) {
    caret_ = to.pos;
    caretAtLineEnd_ = to.atLineEnd;
    if (!extend) anchor_ = caret_;
    ScrollCaret();
}

bool DisplayView::MoveByKey(Key key, bool shift, bool ctrl) {
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const bool vertical =
        key == Key::Up || key == Key::Down || key == Key::PageUp || key == Key::PageDown;
    if (!vertical) goalX_ = -1;
    switch (key) {
        case Key::Left:
            MoveCaret({(from != to && !shift) ? from : layout_.PreviousCharStart(caret_), false},
                      shift);
            return true;
        case Key::Right:
            MoveCaret({(from != to && !shift) ? to : layout_.NextCharStart(caret_), false}, shift);
            return true;
        case Key::Home:
            MoveCaret({ctrl ? 0 : CaretLineStart(), false}, shift);
            return true;
        case Key::End:
            MoveCaret(
                ctrl ? Place{bytes_.Size(), false} : LineEnd(layout_.LineAt(CaretLineStart())),
                shift);
            return true;
        case Key::Up:
        case Key::Down:
            MoveCaret(VerticalTarget(key == Key::Up ? -1 : 1), shift);
            return true;
        case Key::PageUp:
        case Key::PageDown: {
            const int page = std::max(1, visibleLines_ - 1);
            const int lines = key == Key::PageUp ? -page : page;
            top_ = LineStepped(top_, lines);  // the view moves by the page with the caret
            MoveCaret(VerticalTarget(lines), shift);
            return true;
        }
    }
    return false;
}

// The place `lines` lines above (negative) or below the caret at the column
// kept since the first of a run of vertical moves.
DisplayView::Place DisplayView::VerticalTarget(int lines) {
    const Pos line = CaretLineStart();
    if (goalX_ < 0) goalX_ = XOf(layout_.LineAt(line), caret_);
    return PlaceAtX(LineStepped(line, lines), goalX_);
}

DisplayView::Place DisplayView::HitTest(int row, std::int64_t x) {
    goalX_ = -1;
    return PlaceAtX(LineStepped(top_, row), std::max<std::int64_t>(0, x));
}

// Selects the run of non-blank characters (or of blanks) around place, on
// its line.
void DisplayView::SelectWordAt(Place place) {
    const Pos lineStart =
        place.atLineEnd ? layout_.PreviousLineStart(place.pos) : layout_.LineStartOf(place.pos);
    const Line line = layout_.LineAt(lineStart);
    const std::vector<Placed> chars = PlaceChars(line, line.contentEnd);
    if (chars.empty()) return MoveCaret(place, false);
    std::size_t at = 0;
    while (at + 1 < chars.size() && chars[at + 1].pos <= place.pos) ++at;
    const auto blank = [&](std::size_t i) {
        return chars[i].c.code == ' ' || chars[i].c.code == '\t';
    };
    std::size_t first = at, last = at;
    while (first > 0 && blank(first - 1) == blank(at)) --first;
    while (last + 1 < chars.size() && blank(last + 1) == blank(at)) ++last;
    const Pos end = chars[last].pos + chars[last].c.length;
    anchor_ = chars[first].pos;
    MoveCaret({end, end == line.next && !line.hardBreak && !line.last}, true);
}

DisplayView::Pos DisplayView::CaretLineStart() {
    const Pos line = layout_.LineStartOf(caret_);
    if (!caretAtLineEnd_ || line != caret_ || caret_ == 0) return line;
    const Pos previous = layout_.PreviousLineStart(line);
    return layout_.LineAt(previous).hardBreak ? line : previous;
}

// --- scrolling

// The caret's line is in view when it lies no more than the view's lines
// less one below the top line; stepping back from it over the line index
// costs a few lookups, where laying out the lines in between would cost
// their characters on every append.
void DisplayView::ScrollCaret() {
    const Pos caretLine = CaretLineStart();
    if (caretLine < top_) {
        top_ = caretLine;
    } else {
        const Pos highest = LineStepped(caretLine, -(visibleLines_ - 1));
        if (highest > top_) top_ = highest;
    }
}

void DisplayView::ScrollLines(int lines) {
    const Pos lastTop = LineStepped(layout_.LineStartOf(bytes_.Size()), -(visibleLines_ - 1));
    top_ = LineStepped(top_, lines);
    if (lines > 0 && top_ > lastTop) top_ = lastTop;
}

// The top line's number is taken first: finding it may wrap segments and
// make the count exact.
DisplayView::Bar DisplayView::ScrollBar() {
    const std::int64_t topLine = layout_.LineIndexOf(top_);
    const std::int64_t lastTop = std::max<std::int64_t>(0, layout_.LineCount() - visibleLines_);
    barStep_ = lastTop / kBarLimit + 1;
    return {static_cast<int>(lastTop / barStep_), visibleLines_,
            static_cast<int>(std::min(topLine, lastTop) / barStep_)};
}

// The bar at its end shows the last page, though the line count it was set
// from was an estimate where the text has not been wrapped.
void DisplayView::ScrollToBar(int value) {
    const std::int64_t lastTop = std::max<std::int64_t>(0, layout_.LineCount() - visibleLines_);
    if (value >= lastTop / barStep_)
        top_ = LineStepped(layout_.LineStartOf(bytes_.Size()), -(visibleLines_ - 1));
    else
        top_ = layout_.LineStartAt(std::max(0, value) * barStep_);
}

// --- painting

std::vector<DisplayView::Placed> DisplayView::PlaceChars(const Line& line, Pos end) {
    std::vector<Placed> placed;
    std::int64_t x = 0;
    for (Pos pos = line.start; pos < end;) {
        const DisplayLayout::Char c = layout_.CharAt(pos);
        const int width = layout_.Advance(c, x);
        placed.push_back({pos, c, x, width});
        x += width;
        pos += c.length;
    }
    return placed;
}

// Stops past the edge: what follows there are blanks hanging off the line
// (any number of them), and a caret among them shows at the edge.
std::int64_t DisplayView::XOf(const Line& line, Pos pos) {
    const Pos end = std::min(pos, line.next);
    std::int64_t x = 0;
    for (Pos at = line.start; at < end && x <= layout_.Width();) {
        const DisplayLayout::Char c = layout_.CharAt(at);
        x += layout_.Advance(c, x);
        at += c.length;
    }
    return x;
}

DisplayView::Pos DisplayView::LineStepped(Pos line, int lines) {
    for (; lines < 0; ++lines) {
        const Pos previous = layout_.PreviousLineStart(line);
        if (previous < 0) break;
        line = previous;
    }
    for (; lines > 0; --lines) {
        const Line current = layout_.LineAt(line);
        if (current.last) break;
        line = current.next;
    }
    return line;
}

DisplayView::Place DisplayView::PlaceAtX(Pos lineStart, std::int64_t x) {
    const Line line = layout_.LineAt(lineStart);
    for (const Placed& p : PlaceChars(line, line.contentEnd))
        if (x < p.x + p.width / 2) return {p.pos, false};
    return LineEnd(line);
}

DisplayView::Place DisplayView::LineEnd(const Line& line) const {
    if (line.hardBreak || line.last || line.contentEnd < line.next) return {line.contentEnd, false};
    return {line.next, true};  // a wrapped line ends where the next begins
}

}  // namespace platform::toolkit::detail
