// The receive display's keyboard, mouse and context menu: they move the
// caret and the selection, scroll, copy and select all, and never change the
// text.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <utility>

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
    view_.MoveCaret(to, extend);
    ShowCaretNow();
    ViewChanged();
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
    using Key = DisplayView::Key;
    static constexpr std::pair<int, Key> kKeys[] = {
        {Qt::Key_Left, Key::Left},     {Qt::Key_Right, Key::Right},
        {Qt::Key_Home, Key::Home},     {Qt::Key_End, Key::End},
        {Qt::Key_Up, Key::Up},         {Qt::Key_Down, Key::Down},
        {Qt::Key_PageUp, Key::PageUp}, {Qt::Key_PageDown, Key::PageDown}};
    for (const auto& [qtKey, move] : kKeys) {
        if (qtKey != key) continue;
        view_.MoveByKey(move, shift, ctrl);
        ShowCaretNow();
        ViewChanged();
        return true;
    }
    return false;
}

// --- mouse

ReceiveDisplayWidget::Place ReceiveDisplayWidget::HitTest(QPointF point) {
    const double rowPosition = (point.y() - kTopMargin) / lineHeight_;
    const int row = static_cast<int>(std::floor(std::clamp(rowPosition, -1e6, 1e6)));
    const auto x = static_cast<std::int64_t>(std::max(0.0, point.x() - kLeftMargin) * 64);
    return view_.HitTest(row, x);
}

void ReceiveDisplayWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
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
    view_.SelectWordAt(HitTest(event->position()));
    ShowCaretNow();
    ViewChanged();
    event->accept();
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
    copy->setEnabled(view_.HasSelection());
    QAction* all = menu->addAction(QStringLiteral(u"全选(&A)"), this, [this] { SelectAll(); });
    all->setEnabled(view_.Size() > 0 && !view_.AllSelected());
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
