// The receive display's widget: a scroll area that shows a DisplayView (the
// text, its lines, the caret and the selection, and what keys and clicks do
// to them, shared with the other backends) and paints it with Qt.
// Toolkit-internal (Qt-facing).
//
// How it is drawn and scrolled.
// - The view is anchored by the byte position of its top line, not by a
//   line number: painting lays out the visible lines one after the other
//   from there (each line wrapped on its own), so a paint costs the visible
//   lines whatever the text's size, and never needs the lines above.
// - The scroll bar counts lines: its value is the top line's number and its
//   range the line count, both exact where the layout has wrapped and
//   estimated (by bytes) where it has not; they become exact as the user
//   goes there. Dragging the bar to a line asks the layout for its start.
// - Character widths come from the font per character (an ASCII table and
//   a cache by code point) and each glyph is drawn at the sum of the widths
//   before it (to the nearest pixel), unkerned and unshaped, from a cache
//   of glyphs and fonts
//   (GlyphCache): wrapping needs no text layout engine, and painting any
//   bytes costs what ASCII costs. Control characters show as U+25A1, bytes
//   that start no character as U+FFFD (one per byte), a tab reaches the
//   next tab stop.
// - A new width forgets the wrapping (the layout redoes it lazily). For a
//   text over 4 MiB that waits until the size has stayed for 150 ms, so
//   that dragging a window edge stays smooth; meanwhile the lines keep the
//   previous width's wrapping (clipped or short).
// - Text changes come only from the program (TextControl). Keys and mouse
//   move the caret and the selection, scroll, copy and select all; typed
//   characters, Backspace, Delete, paste, cut and undo do nothing.
// - Positions are code page 936 byte offsets of the text, 64-bit; the
//   TextControl calls take ints and report at most INT_MAX (the 64-bit
//   calls below are what ReceiveDisplay uses). The caret never rests
//   inside a double-byte character or between the CR and LF of a break.
// - The text is kept here or read from a program's content (DisplayBytes).
// - The scroll bar's range is an int: past 2^30 lines it counts in
//   proportion to the lines.
// Window thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QList>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/display/receive_display_view.h"
#include "platform/toolkit/qt/frame_pacer.h"
#include "platform/toolkit/qt/receive_display_glyphs.h"
#include "platform/toolkit/qt/text_control.h"
#include "platform/toolkit/qt/window_core.h"

class QMenu;

namespace platform::toolkit::detail {

class ReceiveDisplayWidget : public QAbstractScrollArea, public TextControl {
public:
    using Pos = DisplayLayout::Pos;

    // style: WS_BORDER gives a frame, WS_VSCROLL a vertical scroll bar.
    ReceiveDisplayWidget(std::weak_ptr<WindowCore> core, std::uint32_t style, QWidget* parent);
    ~ReceiveDisplayWidget() override;

    // --- TextControl
    int TextLength() const override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void SetSel(int start, int end, bool noScroll) override;
    void GetSel(int& start, int& end) const override;
    void ReplaceSel(const std::string& text) override;
    void ScrollCaret() override;
    int LineCount() override;

    // --- the same with 64-bit positions, and shown content
    Pos Length() const { return view_.Size(); }
    void Select(Pos start, Pos end, bool noScroll);
    void Selection(Pos& start, Pos& end) const;
    std::string TextRange(Pos from, Pos to) const { return view_.Bytes().Copy(from, to); }
    void ShowContent(std::shared_ptr<const DisplayContent> content);
    void ContentAppended();

    // --- what the user can do, also for tests
    QString SelectedText() const;  // the selection as Unicode, as Copy puts it
    void Copy() const;             // to the clipboard; nothing without a selection
    void SelectAll();
    // The context menu: Copy and Select All; the caller shows it.
    std::unique_ptr<QMenu> MakeContextMenu();
    void ShowContextMenu(QPoint globalPos);

    // --- inspection, for tests and the benchmark
    // The starts of count lines from the line that holds from.
    std::vector<Pos> LineStarts(Pos from, int count);
    Pos TopLineStart() const { return view_.Top(); }
    std::int64_t FirstVisibleLine() { return view_.FirstVisibleLine(); }
    int VisibleLines() const;  // whole lines the view shows
    DisplayLayout& Layout() { return view_.Layout(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static constexpr int kLeftMargin = 2;  // pixels around the text
    static constexpr int kRightMargin = 2;
    static constexpr int kTopMargin = 1;
    static constexpr Pos kDeferRewrapBytes = Pos{4} << 20;
    static constexpr int kRewrapDelayMs = 150;

    using Placed = DisplayView::Placed;
    using Place = DisplayView::Place;

    // layout and view (receive_display_widget.cpp)
    void ApplyFont();
    void ApplyWidth();
    int WrapWidth() const;
    // After the view moved or its text changed: the scroll bar and a paint.
    void ViewChanged();
    void TextChanged();  // the same, and the change announced
    void SyncScrollBar();
    void PaintLine(QPainter& painter, const DisplayLayout::Line& line, int y);
    void GatherGlyphs(const std::vector<Placed>& placed, std::size_t from, std::size_t to, int y,
                      bool selected);
    void PaintCaret(QPainter& painter, const DisplayLayout::Line& line, int y);
    void ShowCaretNow();
    void Raise(unsigned code);
    // Asks for a paint of the view, at most one a frame.
    void UpdateView() { pacer_->Update(); }

    // user input (receive_display_input.cpp)
    void MoveCaret(Place to, bool extend);
    bool MoveByKey(int key, bool shift, bool ctrl);
    Place HitTest(QPointF point);
    void DragScroll();

    std::weak_ptr<WindowCore> core_;
    DisplayView view_;

    QFont textFont_;
    GlyphCache glyphs_;
    // The glyphs of one paint by font and colour: [2 * font + selected].
    struct GlyphBatch {
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    std::vector<GlyphBatch> batches_;
    int lineHeight_ = 1;
    int ascent_ = 0;

    bool syncing_ = false;  // the scroll bar is being set by the program
    bool selecting_ = false;
    bool menuOpen_ = false;
    bool caretShown_ = false;
    QPointF dragPoint_;
    QBasicTimer blinkTimer_;
    QBasicTimer dragTimer_;
    QBasicTimer rewrapTimer_;
    // A device that floods the port appends hundreds of times a second and
    // a paint of a full view costs more than taking a read: the window's
    // time goes to taking bytes and to the user, not to unseen pictures.
    FramePacer* pacer_ = new FramePacer(viewport());
};

}  // namespace platform::toolkit::detail
