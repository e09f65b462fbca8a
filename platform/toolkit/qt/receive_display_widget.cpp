#include "platform/toolkit/qt/receive_display_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/qt/custom_controls.h"
#include "platform/toolkit/receive_display.h"

namespace platform::toolkit {

void RegisterReceiveDisplayClass() {
    detail::CustomControlClass displayClass;
    displayClass.makeWidget = [](QWidget* parent, const ControlTemplate& control,
                                 const std::shared_ptr<detail::WindowCore>& core) -> QWidget* {
        return new detail::ReceiveDisplayWidget(core, control.style, parent);
    };
    displayClass.makeObject = [] { return std::make_unique<Edit>(); };
    detail::RegisterCustomControl(kReceiveDisplayClass, std::move(displayClass));
}

}  // namespace platform::toolkit

namespace platform::toolkit::detail {

namespace {

constexpr char32_t kControlPicture = U'\u25A1';  // how control characters show

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

char32_t Shown(char32_t code) {
    if (code < 0x20 || code == 0x7F) return kControlPicture;
    return code;
}

double Pixels(std::int64_t units) { return static_cast<double>(units) / 64.0; }

}  // namespace

ReceiveDisplayWidget::ReceiveDisplayWidget(std::weak_ptr<WindowCore> core, std::uint32_t style,
                                           QWidget* parent)
    : QAbstractScrollArea(parent), core_(std::move(core)), layout_(bytes_) {
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new PacedScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    ApplyFont();
}

ReceiveDisplayWidget::~ReceiveDisplayWidget() = default;

// --- TextControl

int ReceiveDisplayWidget::TextLength() const { return ClampToInt(bytes_.Size()); }

std::string ReceiveDisplayWidget::Text() const { return bytes_.Copy(0, bytes_.Size()); }

void ReceiveDisplayWidget::SetText(const std::string& text) {
    bytes_.Clear();
    bytes_.Append(text);
    Reset();
}

void ReceiveDisplayWidget::ShowContent(std::shared_ptr<const DisplayContent> content) {
    bytes_.Show(std::move(content));
    Reset();
}

void ReceiveDisplayWidget::Reset() {
    layout_.TextReset();
    top_ = anchor_ = caret_ = 0;
    caretAtLineEnd_ = false;
    goalX_ = -1;
    SyncScrollBar();
    UpdateView();
}

void ReceiveDisplayWidget::SetSel(int start, int end, bool noScroll) {
    Select(start, end, noScroll);
}

void ReceiveDisplayWidget::Select(Pos start, Pos end, bool noScroll) {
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
    UpdateView();
}

void ReceiveDisplayWidget::GetSel(int& start, int& end) const {
    Pos from = 0, to = 0;
    Selection(from, to);
    start = ClampToInt(from);
    end = ClampToInt(to);
}

void ReceiveDisplayWidget::Selection(Pos& start, Pos& end) const {
    start = std::min(anchor_, caret_);
    end = std::max(anchor_, caret_);
}

void ReceiveDisplayWidget::ReplaceSel(const std::string& text) {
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

void ReceiveDisplayWidget::ContentAppended() {
    if (!bytes_.ShowsContent()) return;
    const Pos size = bytes_.Size();
    if (bytes_.ContentGrew()) {
        layout_.TextAppended(size);
    } else {
        layout_.TextReset();  // replaced, not grown: shown from its start
        top_ = 0;
    }
    AfterTextChange(bytes_.Size());
}

// After a change of the text: the caret and the anchor go to caret, which
// is scrolled into view, and the change is announced.
void ReceiveDisplayWidget::AfterTextChange(Pos caret) {
    // An append may have joined a CR with its LF; the top line is
    // re-found from its position.
    top_ = layout_.LineStartOf(std::min(top_, bytes_.Size()));
    anchor_ = caret_ = caret;
    caretAtLineEnd_ = false;
    goalX_ = -1;
    ScrollCaret();
    Raise(EN_UPDATE);
    Raise(EN_CHANGE);
}

// The caret's line is in view when it lies no more than the view's lines
// less one below the top line; stepping back from it over the line index
// costs a few lookups, where laying out the lines in between would cost
// their characters on every append.
void ReceiveDisplayWidget::ScrollCaret() {
    const Pos caretLine = CaretLineStart();
    if (caretLine < top_) {
        top_ = caretLine;
    } else {
        const Pos highest = LineStepped(caretLine, -(VisibleLines() - 1));
        if (highest > top_) top_ = highest;
    }
    SyncScrollBar();
    UpdateView();
}

int ReceiveDisplayWidget::LineCount() { return ClampToInt(layout_.ExactLineCount()); }

// --- copy and select all

QString ReceiveDisplayWidget::SelectedText() const {
    const std::string bytes = bytes_.Copy(std::min(anchor_, caret_), std::max(anchor_, caret_));
    const std::string utf8 = platform::cp936ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void ReceiveDisplayWidget::Copy() const {
    if (anchor_ == caret_) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SelectedText());
}

void ReceiveDisplayWidget::SelectAll() {
    anchor_ = 0;
    caret_ = bytes_.Size();
    caretAtLineEnd_ = false;
    goalX_ = -1;
    ScrollCaret();
}

// --- inspection

std::vector<ReceiveDisplayWidget::Pos> ReceiveDisplayWidget::LineStarts(Pos from, int count) {
    std::vector<Pos> starts;
    Pos line = layout_.LineStartOf(from);
    for (int i = 0; i < count; ++i) {
        starts.push_back(line);
        const DisplayLayout::Line current = layout_.LineAt(line);
        if (current.last) break;
        line = current.next;
    }
    return starts;
}

std::int64_t ReceiveDisplayWidget::FirstVisibleLine() { return layout_.LineIndexOf(top_); }

int ReceiveDisplayWidget::VisibleLines() const {
    return std::max(1, (viewport()->height() - kTopMargin) / lineHeight_);
}

// --- layout

void ReceiveDisplayWidget::ApplyFont() {
    textFont_ = font();
    // Glyphs are drawn where the sum of the advances says, unkerned.
    textFont_.setKerning(false);
    glyphs_.SetFont(textFont_);
    const QFontMetrics metrics(textFont_);
    lineHeight_ = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    layout_.SetMetrics([this](char32_t code) { return glyphs_.Advance(Shown(code)); },
                       8 * std::max(1, metrics.averageCharWidth()) * 64);
    ApplyWidth();
}

int ReceiveDisplayWidget::WrapWidth() const {
    return std::max(1, (viewport()->width() - kLeftMargin - kRightMargin) * 64);
}

void ReceiveDisplayWidget::ApplyWidth() {
    rewrapTimer_.stop();
    layout_.SetWidth(WrapWidth());
    top_ = layout_.LineStartOf(top_);
    SyncScrollBar();
    UpdateView();
}

std::vector<ReceiveDisplayWidget::Placed> ReceiveDisplayWidget::PlaceChars(
    const DisplayLayout::Line& line, Pos end) {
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
std::int64_t ReceiveDisplayWidget::XOf(const DisplayLayout::Line& line, Pos pos) {
    const Pos end = std::min(pos, line.next);
    std::int64_t x = 0;
    for (Pos at = line.start; at < end && x <= layout_.Width();) {
        const DisplayLayout::Char c = layout_.CharAt(at);
        x += layout_.Advance(c, x);
        at += c.length;
    }
    return x;
}

ReceiveDisplayWidget::Pos ReceiveDisplayWidget::CaretLineStart() {
    const Pos line = layout_.LineStartOf(caret_);
    if (!caretAtLineEnd_ || line != caret_ || caret_ == 0) return line;
    const Pos previous = layout_.PreviousLineStart(line);
    return layout_.LineAt(previous).hardBreak ? line : previous;
}

ReceiveDisplayWidget::Pos ReceiveDisplayWidget::LineAtRow(int row) {
    return LineStepped(top_, row);
}

ReceiveDisplayWidget::Pos ReceiveDisplayWidget::LineStepped(Pos line, int lines) {
    for (; lines < 0; ++lines) {
        const Pos previous = layout_.PreviousLineStart(line);
        if (previous < 0) break;
        line = previous;
    }
    for (; lines > 0; --lines) {
        const DisplayLayout::Line current = layout_.LineAt(line);
        if (current.last) break;
        line = current.next;
    }
    return line;
}

ReceiveDisplayWidget::Place ReceiveDisplayWidget::PlaceAtX(Pos lineStart, std::int64_t x) {
    const DisplayLayout::Line line = layout_.LineAt(lineStart);
    for (const Placed& p : PlaceChars(line, line.contentEnd))
        if (x < p.x + p.width / 2) return {p.pos, false};
    return LineEnd(line);
}

ReceiveDisplayWidget::Place ReceiveDisplayWidget::LineEnd(const DisplayLayout::Line& line) const {
    if (line.hardBreak || line.last || line.contentEnd < line.next) return {line.contentEnd, false};
    return {line.next, true};  // a wrapped line ends where the next begins
}

void ReceiveDisplayWidget::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int page = VisibleLines();
    const std::int64_t lastTop = std::max<std::int64_t>(0, layout_.LineCount() - page);
    barStep_ = lastTop / kBarLimit + 1;
    syncing_ = true;
    bar->setRange(0, static_cast<int>(lastTop / barStep_));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    if (!bar->isSliderDown())
        bar->setValue(static_cast<int>(std::min(layout_.LineIndexOf(top_), lastTop) / barStep_));
    syncing_ = false;
}

void ReceiveDisplayWidget::scrollContentsBy(int, int) {
    if (syncing_) return;
    // The bar at its end shows the last page, though the line count it was
    // set from was an estimate where the text has not been wrapped.
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() == bar->maximum())
        top_ = LineStepped(layout_.LineStartOf(bytes_.Size()), -(VisibleLines() - 1));
    else
        top_ = layout_.LineStartAt(bar->value() * barStep_);
    SyncScrollBar();  // the count may have become exact on the way
    UpdateView();
}

// --- painting

// Selection backgrounds are filled line by line; the glyphs of all lines
// are gathered by font and colour and drawn in one run each at the end (a
// run per font change would cost Qt's per-run work many times over where
// Chinese and other text alternate); the caret goes on top.
void ReceiveDisplayWidget::paintEvent(QPaintEvent* event) {
    FramePacer::Painting painting(*pacer_);
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const Pos caretLine = (caretShown_ && hasFocus()) ? CaretLineStart() : -1;
    int caretY = -1;
    DisplayLayout::Line caretRow{};
    for (GlyphBatch& batch : batches_) {
        batch.indexes.clear();
        batch.positions.clear();
    }
    Pos line = top_;
    for (int y = kTopMargin; y < viewport()->height(); y += lineHeight_) {
        const DisplayLayout::Line current = layout_.LineAt(line);
        if (y + lineHeight_ > dirty.top() && y <= dirty.bottom()) PaintLine(painter, current, y);
        if (current.start == caretLine) {
            caretRow = current;
            caretY = y;
        }
        if (current.last) break;
        line = current.next;
    }
    const QPalette& colors = palette();
    for (std::size_t i = 0; i < batches_.size(); ++i) {
        GlyphBatch& batch = batches_[i];
        if (batch.indexes.isEmpty()) continue;
        painter.setPen(colors.color(i % 2 ? QPalette::HighlightedText : QPalette::Text));
        QGlyphRun run;
        run.setRawFont(glyphs_.Font(static_cast<int>(i / 2)));
        run.setGlyphIndexes(batch.indexes);
        run.setPositions(batch.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (caretY >= 0) PaintCaret(painter, caretRow, caretY);
}

void ReceiveDisplayWidget::PaintLine(QPainter& painter, const DisplayLayout::Line& line, int y) {
    const bool showSelection = anchor_ != caret_ && (hasFocus() || menuOpen_);
    const Pos selFrom = showSelection ? std::min(anchor_, caret_) : -1;
    const Pos selTo = showSelection ? std::max(anchor_, caret_) : -1;
    const std::vector<Placed> placed = PlaceChars(line, line.contentEnd);
    const auto selected = [&](const Placed& p) { return p.pos >= selFrom && p.pos < selTo; };
    for (std::size_t i = 0; i < placed.size();) {
        // A run: characters of one selection state.
        const bool inSelection = selected(placed[i]);
        std::size_t j = i + 1;
        while (j < placed.size() && selected(placed[j]) == inSelection) ++j;
        if (inSelection) {
            const double left = kLeftMargin + Pixels(placed[i].x);
            const double right = kLeftMargin + Pixels(placed[j - 1].x + placed[j - 1].width);
            painter.fillRect(QRectF(left, y, right - left, lineHeight_),
                             palette().color(QPalette::Highlight));
        }
        GatherGlyphs(placed, i, j, y, inSelection);
        i = j;
    }
}

// Adds the glyphs of placed[from, to) to the batches of their fonts, each
// at the whole pixel nearest its place, so that Qt renders each glyph once
// rather than once for every fraction of a pixel it meets; blanks and tabs
// draw nothing.
void ReceiveDisplayWidget::GatherGlyphs(const std::vector<Placed>& placed, std::size_t from,
                                        std::size_t to, int y, bool selected) {
    const double baseline = y + ascent_;
    for (std::size_t k = from; k < to; ++k) {
        const char32_t code = placed[k].c.code;
        if (code == ' ' || code == '\t') continue;
        const GlyphCache::Glyph glyph = glyphs_.GlyphOf(Shown(code));
        const std::size_t batch = static_cast<std::size_t>(glyph.font) * 2 + (selected ? 1 : 0);
        if (batch >= batches_.size()) batches_.resize(batch + 1);
        batches_[batch].indexes.append(glyph.index);
        batches_[batch].positions.append(
            QPointF(kLeftMargin + std::round(Pixels(placed[k].x)), baseline));
    }
}

void ReceiveDisplayWidget::PaintCaret(QPainter& painter, const DisplayLayout::Line& line, int y) {
    const double x =
        std::min<double>(kLeftMargin + Pixels(XOf(line, caret_)), viewport()->width() - 1);
    painter.fillRect(QRectF(x, y, 1, lineHeight_), palette().color(QPalette::Text));
}

// --- events

void ReceiveDisplayWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (bytes_.Size() <= kDeferRewrapBytes || WrapWidth() == layout_.Width()) return ApplyWidth();
    rewrapTimer_.start(kRewrapDelayMs, this);
    SyncScrollBar();  // the page may have changed
    UpdateView();
}

void ReceiveDisplayWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyFont();
}

void ReceiveDisplayWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        UpdateView();
    } else if (event->timerId() == dragTimer_.timerId()) {
        DragScroll();
    } else if (event->timerId() == rewrapTimer_.timerId()) {
        ApplyWidth();

    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void ReceiveDisplayWidget::ShowCaretNow() {
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) blinkTimer_.start(flash / 2, this);
    UpdateView();
}

void ReceiveDisplayWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    ShowCaretNow();
    if (event->reason() != Qt::PopupFocusReason) Raise(EN_SETFOCUS);
}

void ReceiveDisplayWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    caretShown_ = false;
    selecting_ = false;
    dragTimer_.stop();
    UpdateView();
    if (event->reason() != Qt::PopupFocusReason) Raise(EN_KILLFOCUS);
}

void ReceiveDisplayWidget::Raise(unsigned code) {
    auto core = core_.lock();
    if (core && core->Alive()) Notify(*core, code);
}

}  // namespace platform::toolkit::detail
