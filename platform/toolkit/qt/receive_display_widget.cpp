/*
 * A scroll-area widget that shows the receive display. A DisplayView holds the bytes, layout,
 * caret, selection and scroll position, and this widget turns its state into scroll-bar values,
 * painting and edit notifications. A change that only moves the view goes through ViewChanged
 * (sync the bar, repaint); a change to the text goes through TextChanged, which also raises
 * EN_UPDATE then EN_CHANGE to the core. Horizontal places are kept in 1/64 pixel and converted by
 * Pixels. A font change rebuilds the glyph cache and metrics, and resizing a large text rewraps it
 * on a timer.
 */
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
        // The widget takes the template's style bits, and the attached object is an Edit, so
        // callers use the Edit calls on it.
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

// The same substitution feeds the advances (ApplyFont) and the glyphs (GatherGlyphs), so a control
// byte is drawn exactly as wide as it was laid out.
char32_t Shown(char32_t code) {
    if (code < 0x20 || code == 0x7F) return kControlPicture;
    return code;
}

// 64 units a pixel: 480 gives 7.5.
double Pixels(std::int64_t units) { return static_cast<double>(units) / 64.0; }

}  // namespace

ReceiveDisplayWidget::ReceiveDisplayWidget(std::weak_ptr<WindowCore> core, std::uint32_t style,
                                           QWidget* parent)
    : QAbstractScrollArea(parent), core_(std::move(core)) {
    // No WS_BORDER: no frame. WS_VSCROLL shows the bar always, otherwise never.
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new PacedScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The input method is off because the display never takes typed text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    ApplyFont();
}

ReceiveDisplayWidget::~ReceiveDisplayWidget() = default;

// --- TextControl

int ReceiveDisplayWidget::TextLength() const { return ClampToInt(view_.Size()); }

std::string ReceiveDisplayWidget::Text() const { return view_.Bytes().Copy(0, view_.Size()); }

void ReceiveDisplayWidget::SetText(const std::string& text) {
    view_.SetText(text);
    ViewChanged();
}

void ReceiveDisplayWidget::ShowContent(std::shared_ptr<const DisplayContent> content) {
    view_.ShowContent(std::move(content));
    ViewChanged();
}

// The int call forwards to the 64-bit Select.
void ReceiveDisplayWidget::SetSel(int start, int end, bool noScroll) {
    Select(start, end, noScroll);
}

void ReceiveDisplayWidget::Select(Pos start, Pos end, bool noScroll) {
    view_.Select(start, end, noScroll);
    ViewChanged();
}

void ReceiveDisplayWidget::GetSel(int& start, int& end) const {
    Pos from = 0, to = 0;
    Selection(from, to);
    start = ClampToInt(from);
    end = ClampToInt(to);
}

void ReceiveDisplayWidget::Selection(Pos& start, Pos& end) const { view_.Selection(start, end); }

// A text change, so TextChanged rather than ViewChanged.
void ReceiveDisplayWidget::ReplaceSel(const std::string& text) {
    view_.ReplaceSel(text);
    TextChanged();
}

void ReceiveDisplayWidget::ContentAppended() {
    // Notifies only when the view reports that the append changed something.
    if (view_.ContentAppended()) TextChanged();
}

void ReceiveDisplayWidget::ViewChanged() {
    SyncScrollBar();
    UpdateView();
}

void ReceiveDisplayWidget::TextChanged() {
    ViewChanged();
    Raise(EN_UPDATE);
    Raise(EN_CHANGE);
}

void ReceiveDisplayWidget::ScrollCaret() {
    view_.ScrollCaret();
    ViewChanged();
}

int ReceiveDisplayWidget::LineCount() { return ClampToInt(view_.Layout().ExactLineCount()); }

// --- copy and select all

QString ReceiveDisplayWidget::SelectedText() const {
    Pos from = 0, to = 0;
    view_.Selection(from, to);
    // The stored bytes are code page 936; they are converted to UTF-8 for QString.
    const std::string utf8 = platform::cp936ToUtf8(view_.Bytes().Copy(from, to));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void ReceiveDisplayWidget::Copy() const {
    if (!view_.HasSelection()) return;
    // Without a selection the clipboard is left as it was.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SelectedText());
}

void ReceiveDisplayWidget::SelectAll() {
    view_.SelectAll();
    ViewChanged();
}

// --- inspection

std::vector<ReceiveDisplayWidget::Pos> ReceiveDisplayWidget::LineStarts(Pos from, int count) {
    // Gathers up to count line starts, beginning with the line that holds from. It stops early at
    // the text's last line, so the result can be shorter; a count of 0 or less gives none.
    DisplayLayout& layout = view_.Layout();
    std::vector<Pos> starts;
    Pos line = layout.LineStartOf(from);
    for (int i = 0; i < count; ++i) {
        starts.push_back(line);
        const DisplayLayout::Line current = layout.LineAt(line);
        if (current.last) break;
        line = current.next;
    }
    return starts;
}

int ReceiveDisplayWidget::VisibleLines() const {
    // Counts only whole lines below the top margin, at least 1.
    return std::max(1, (viewport()->height() - kTopMargin) / lineHeight_);
}

// --- layout

void ReceiveDisplayWidget::ApplyFont() {
    textFont_ = font();
    // Glyphs are drawn where the sum of the advances says, unkerned.
    textFont_.setKerning(false);
    glyphs_.SetFont(textFont_);
    const QFontMetrics metrics(textFont_);
    // At least 1, so VisibleLines and HitTest never divide by zero.
    lineHeight_ = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    view_.SetMetrics([this](char32_t code) { return glyphs_.Advance(Shown(code)); },
                     8 * std::max(1, metrics.averageCharWidth()) * 64);
    // Line height and advances have changed, so the page size and the wrap follow.
    view_.SetVisibleLines(VisibleLines());
    ApplyWidth();
}

int ReceiveDisplayWidget::WrapWidth() const {
    // In 1/64 pixel and at least 1, even when the margins take the whole viewport.
    return std::max(1, (viewport()->width() - kLeftMargin - kRightMargin) * 64);
}

void ReceiveDisplayWidget::ApplyWidth() {
    // A deferred rewrap still pending is dropped, since the width is applied now.
    rewrapTimer_.stop();
    view_.SetWidth(WrapWidth());
    ViewChanged();
}

void ReceiveDisplayWidget::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const DisplayView::Bar lines = view_.ScrollBar();
    // setRange and setValue can scroll the contents and call scrollContentsBy; the flag keeps that
    // from being fed back into the view.
    syncing_ = true;
    bar->setRange(0, lines.maximum);
    bar->setPageStep(lines.page);
    bar->setSingleStep(1);
    // The value is not moved while the user holds the slider.
    if (!bar->isSliderDown()) bar->setValue(lines.value);
    syncing_ = false;
}

void ReceiveDisplayWidget::scrollContentsBy(int, int) {
    if (syncing_) return;
    const QScrollBar* bar = verticalScrollBar();
    // At the bar's maximum the view is asked for INT_MAX, so it goes to its very end rather than
    // to a row taken from a count that may not be exact.
    view_.ScrollToBar(bar->value() == bar->maximum() ? INT_MAX : bar->value());
    ViewChanged();  // the count may have become exact on the way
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
    // The caret shows only in the blink's visible phase and with focus; -1 matches no line start.
    const Pos caretLine = (caretShown_ && hasFocus()) ? view_.CaretLineStart() : -1;
    int caretY = -1;
    DisplayLayout::Line caretRow{};
    // The batches are reused across paints; clearing keeps their storage.
    for (GlyphBatch& batch : batches_) {
        batch.indexes.clear();
        batch.positions.clear();
    }
    Pos line = view_.Top();
    // Every visible line is walked to find the caret's row, but only lines crossing the dirty
    // rectangle are painted.
    for (int y = kTopMargin; y < viewport()->height(); y += lineHeight_) {
        const DisplayLayout::Line current = view_.Layout().LineAt(line);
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
        // Batch i holds font i / 2; odd batches are selected text.
        painter.setPen(colors.color(i % 2 ? QPalette::HighlightedText : QPalette::Text));
        QGlyphRun run;
        run.setRawFont(glyphs_.Font(static_cast<int>(i / 2)));
        run.setGlyphIndexes(batch.indexes);
        run.setPositions(batch.positions);
        // Positions are already in viewport coordinates, so the run is drawn at the origin.
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (caretY >= 0) PaintCaret(painter, caretRow, caretY);
}

void ReceiveDisplayWidget::PaintLine(QPainter& painter, const DisplayLayout::Line& line, int y) {
    Pos selFrom = -1, selTo = -1;
    // The selection shows only while focused or while its context menu is open; otherwise -1 to -1
    // selects nothing.
    if (view_.HasSelection() && (hasFocus() || menuOpen_)) view_.Selection(selFrom, selTo);
    const std::vector<Placed> placed = view_.PlaceChars(line, line.contentEnd);
    const auto selected = [&](const Placed& p) { return p.pos >= selFrom && p.pos < selTo; };
    for (std::size_t i = 0; i < placed.size();) {
        // A run: characters of one selection state.
        const bool inSelection = selected(placed[i]);
        std::size_t j = i + 1;
        while (j < placed.size() && selected(placed[j]) == inSelection) ++j;
        if (inSelection) {
            const double left = kLeftMargin + Pixels(placed[i].x);
            // The highlight runs from the first character's x to the last one's x plus its width.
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
        // Example: a selected glyph of font 1 goes to batch 3.
        const std::size_t batch = static_cast<std::size_t>(glyph.font) * 2 + (selected ? 1 : 0);
        // Grows as fallback fonts are met.
        if (batch >= batches_.size()) batches_.resize(batch + 1);
        batches_[batch].indexes.append(glyph.index);
        batches_[batch].positions.append(
            QPointF(kLeftMargin + std::round(Pixels(placed[k].x)), baseline));
    }
}

void ReceiveDisplayWidget::PaintCaret(QPainter& painter, const DisplayLayout::Line& line, int y) {
    // Clamped to the last pixel column, so a caret past the wrap width stays visible.
    const double x = std::min<double>(kLeftMargin + Pixels(view_.XOf(line, view_.Caret())),
                                      viewport()->width() - 1);
    painter.fillRect(QRectF(x, y, 1, lineHeight_), palette().color(QPalette::Text));
}

// --- events

void ReceiveDisplayWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    view_.SetVisibleLines(VisibleLines());
    // Small texts and unchanged widths rewrap at once; larger ones wait for the timer, so a window
    // being dragged larger does not rewrap the whole text at every step.
    if (view_.Size() <= kDeferRewrapBytes || WrapWidth() == view_.Layout().Width())
        return ApplyWidth();
    rewrapTimer_.start(kRewrapDelayMs, this);
    // The page size can change even without a rewrap.
    ViewChanged();  // the page may have changed
}

void ReceiveDisplayWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyFont();
}

void ReceiveDisplayWidget::timerEvent(QTimerEvent* event) {
    // The three timers are told apart by id; anything else goes to the base class.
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
    // Each blink phase lasts half the flash time. Without focus, or with a flash time of 0 or
    // less, no blink is started and the caret stays shown.
    if (hasFocus() && flash > 0) blinkTimer_.start(flash / 2, this);
    UpdateView();
}

void ReceiveDisplayWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    ShowCaretNow();
    // Focus moving to or from a popup such as the context menu raises neither EN_SETFOCUS nor
    // EN_KILLFOCUS.
    if (event->reason() != Qt::PopupFocusReason) Raise(EN_SETFOCUS);
}

void ReceiveDisplayWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    caretShown_ = false;
    // Losing focus ends any drag selection and its scrolling.
    selecting_ = false;
    dragTimer_.stop();
    UpdateView();
    if (event->reason() != Qt::PopupFocusReason) Raise(EN_KILLFOCUS);
}

void ReceiveDisplayWidget::Raise(unsigned code) {
    // The widget holds the core weakly and notifies only a core that still exists and is alive.
    auto core = core_.lock();
    if (core && core->Alive()) Notify(*core, code);
}

}  // namespace platform::toolkit::detail
