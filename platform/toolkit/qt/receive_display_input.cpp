// The receive display's keyboard, mouse and context menu: they move the
// caret and the selection, scroll, copy and select all, and never change the
// text.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "platform/toolkit/qt/context_menu.h"
#include "platform/toolkit/qt/receive_display_widget.h"

namespace platform::toolkit::detail {

namespace {

constexpr int kDragScrollMs = 50;

bool ChangesText(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return ||
        key == Qt::Key_Enter)
        return true;
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
        event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo))
        return true;
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

void ReceiveDisplayWidget::MoveCaret(Place to, bool extend) {
    caret_ = to.pos;
    caretAtLineEnd_ = to.atLineEnd;
    if (!extend) anchor_ = caret_;
    ShowCaretNow();
    ScrollCaret();
}

void ReceiveDisplayWidget::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // The menu key and Shift+F10 open the context menu, as on Windows (Qt
    // leaves Shift+F10 to the application); it opens near the view's
    // top-left corner, where the keyboard user's eyes are not searched for.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        ShowContextMenu(mapToGlobal(QPoint(8, 8)));
    } else if (event->matches(QKeySequence::Copy) || (ctrl && event->key() == Qt::Key_Insert)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (!MoveByKey(event->key(), shift, ctrl) && !ChangesText(*event)) {
        return event->ignore();
    }
    event->accept();
}

// The caret keys; false for any other key.
bool ReceiveDisplayWidget::MoveByKey(int key, bool shift, bool ctrl) {
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown;
    if (!vertical) goalX_ = -1;
    switch (key) {
        case Qt::Key_Left:
            MoveCaret({(from != to && !shift) ? from : layout_.PreviousCharStart(caret_), false},
                      shift);
            return true;
        case Qt::Key_Right:
            MoveCaret({(from != to && !shift) ? to : layout_.NextCharStart(caret_), false}, shift);
            return true;
        case Qt::Key_Home:
            MoveCaret({ctrl ? 0 : CaretLineStart(), false}, shift);
            return true;
        case Qt::Key_End:
            MoveCaret(
                ctrl ? Place{bytes_.Size(), false} : LineEnd(layout_.LineAt(CaretLineStart())),
                shift);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            MoveCaret(VerticalTarget(key == Qt::Key_Up ? -1 : 1), shift);
            return true;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int page = std::max(1, VisibleLines() - 1);
            const int lines = key == Qt::Key_PageUp ? -page : page;
            top_ = LineAtRow(lines);  // the view moves by the page with the caret
            MoveCaret(VerticalTarget(lines), shift);
            return true;
        }
        default:
            return false;
    }
}

// The place `lines` lines above (negative) or below the caret at the column
// kept since the first of a run of vertical moves.
ReceiveDisplayWidget::Place ReceiveDisplayWidget::VerticalTarget(int lines) {
    const Pos line = CaretLineStart();
    if (goalX_ < 0) goalX_ = XOf(layout_.LineAt(line), caret_);
    return PlaceAtX(LineStepped(line, lines), goalX_);
}

// --- mouse

ReceiveDisplayWidget::Place ReceiveDisplayWidget::HitTest(QPointF point) {
    const double rowPosition = (point.y() - kTopMargin) / lineHeight_;
    const int row = static_cast<int>(std::floor(std::clamp(rowPosition, -1e6, 1e6)));
    const auto x = static_cast<std::int64_t>(std::max(0.0, point.x() - kLeftMargin) * 64);
    return PlaceAtX(LineAtRow(row), x);
}

void ReceiveDisplayWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    goalX_ = -1;
    selecting_ = true;
    dragPoint_ = event->position();
    MoveCaret(HitTest(event->position()), event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void ReceiveDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = event->position();
    const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height();
    if (outside && !dragTimer_.isActive()) dragTimer_.start(kDragScrollMs, this);
    if (!outside) dragTimer_.stop();
    MoveCaret(HitTest(dragPoint_), true);
    event->accept();
}

void ReceiveDisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        dragTimer_.stop();
    }
    event->accept();
}

void ReceiveDisplayWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selecting_ = false;
    SelectWordAt(HitTest(event->position()));
    event->accept();
}

// Selects the run of non-blank characters (or of blanks) around place, on
// its line.
void ReceiveDisplayWidget::SelectWordAt(Place place) {
    const Pos lineStart =
        place.atLineEnd ? layout_.PreviousLineStart(place.pos) : layout_.LineStartOf(place.pos);
    const DisplayLayout::Line line = layout_.LineAt(lineStart);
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

// While a drag selection is held above or below the view, the view scrolls
// towards it (faster the farther it is) and the selection follows.
void ReceiveDisplayWidget::DragScroll() {
    if (!selecting_) return dragTimer_.stop();
    MoveCaret(HitTest(dragPoint_), true);  // a place off the view scrolls it there
}

// --- context menu

std::unique_ptr<QMenu> ReceiveDisplayWidget::MakeContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* copy = menu->addAction(QStringLiteral(u"复制(&C)"), this, [this] { Copy(); });
    copy->setEnabled(anchor_ != caret_);
    QAction* all = menu->addAction(QStringLiteral(u"全选(&A)"), this, [this] { SelectAll(); });
    const bool allSelected =
        std::min(anchor_, caret_) == 0 && std::max(anchor_, caret_) == bytes_.Size();
    all->setEnabled(bytes_.Size() > 0 && !allSelected);
    AddMenuExtras(*menu, SharedCoreOf(this));
    return menu;
}

void ReceiveDisplayWidget::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
}

void ReceiveDisplayWidget::ShowContextMenu(QPoint globalPos) {
    std::unique_ptr<QMenu> menu = MakeContextMenu();
    menuOpen_ = true;
    menu->exec(globalPos);
    menuOpen_ = false;
    UpdateView();
}

}  // namespace platform::toolkit::detail
