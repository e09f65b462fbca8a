/*
 * Implements the Qt widgets behind the classic controls and the dialog window, and builds a
 * control's widget from its template. Each widget holds its WindowCore weakly. It reports user
 * actions as classic notifications, or dispatches WM_SIZE, WM_PAINT and WM_CLOSE, only while that
 * core is alive. Text changes made by the program are kept apart from the user's, so only the
 * intended notifications go out. CreateControlWidget picks a widget by the template's kind, then
 * applies geometry, enabled state and visibility from the style and binds the widget to the core.
 */
#include "platform/toolkit/qt/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <atomic>

#include "platform/toolkit/qt/context_menu.h"
#include "platform/toolkit/qt/custom_controls.h"
#include "platform/toolkit/qt/text.h"

namespace platform::toolkit::detail {

namespace {

// The painter of the WM_PAINT being dispatched, for the dialog's paint code to draw with. It is
// null outside a paint.
QPainter* g_currentPainter = nullptr;

std::shared_ptr<WindowCore> Live(const std::weak_ptr<WindowCore>& weak) {
    // A core counts only while it exists and reports itself Alive. Otherwise callers get null and
    // skip the message.
    auto core = weak.lock();
    return (core && core->Alive()) ? core : nullptr;
}

void NotifyLive(const std::weak_ptr<WindowCore>& weak, unsigned code) {
    if (auto core = Live(weak)) Notify(*core, code);
}

void NotifyChange(const std::weak_ptr<WindowCore>& weak) {
    // EN_UPDATE goes before EN_CHANGE, and the core is locked and checked again before the second.
    NotifyLive(weak, EN_UPDATE);
    NotifyLive(weak, EN_CHANGE);
}

bool IsTypedCharacter(const QKeyEvent* event) {
    // Ctrl and Alt chords are shortcuts, not typed text. A printable first character marks a key
    // that would insert text.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

// --- DialogWidget

DialogWidget::DialogWidget(std::weak_ptr<WindowCore> core, QWidget* parent)
    : QWidget(parent), core_(std::move(core)) {}

QPainter* DialogWidget::CurrentPainter() { return g_currentPainter; }

void DialogWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto core = Live(core_);
    if (!core) return;
    // Maximized is checked after minimized, so it wins if both are set. A minimized window reports
    // a size of 0 by 0.
    unsigned type = SIZE_RESTORED;
    if (isMinimized()) type = SIZE_MINIMIZED;
    if (isMaximized()) type = SIZE_MAXIMIZED;
    const int cx = type == SIZE_MINIMIZED ? 0 : width();
    const int cy = type == SIZE_MINIMIZED ? 0 : height();
    Dispatch(*core, WM_SIZE, type, MakeLParam(cx, cy));
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    auto core = Live(core_);
    if (!core) return QWidget::paintEvent(event);
    QPainter painter(this);
    // The previous painter is kept and restored, so a paint nested inside another leaves the outer
    // one current afterwards.
    QPainter* outer = std::exchange(g_currentPainter, &painter);
    Dispatch(*core, WM_PAINT, 0, 0);
    g_currentPainter = outer;
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The dialog decides (default: OnCancel ends it); Qt must not hide or
    // delete the window by itself.
    event->ignore();
    if (auto core = Live(core_)) Dispatch(*core, WM_CLOSE, 0, 0);
}

void DialogWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    auto core = Live(core_);
    if (!core) return;
    // Only transitions into minimized, and out of it with the restored or maximized size, are
    // dispatched here.
    const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (isMinimized()) {
        Dispatch(*core, WM_SIZE, SIZE_MINIMIZED, 0);
    } else if (old & Qt::WindowMinimized) {
        Dispatch(*core, WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MakeLParam(width(), height()));
    }
}

// --- LineEditWidget

LineEditWidget::LineEditWidget(std::weak_ptr<WindowCore> core, std::uint32_t style, QWidget* parent)
    : QLineEdit(parent), core_(std::move(core)), digitsOnly_((style & ES_NUMBER) != 0) {
    setFrame((style & WS_BORDER) != 0);
    setReadOnly((style & ES_READONLY) != 0);
    // textEdited fires only for user edits, so a program's setText is silent here. SetProgramText
    // raises the change itself.
    connect(this, &QLineEdit::textEdited, this, [this] { NotifyChange(core_); });
}

void LineEditWidget::SetProgramText(const QString& text) {
    // The length limit is raised to fit, so the program's text is never cut.
    if (text.size() > maxLength()) setMaxLength(static_cast<int>(text.size()));
    setText(text);
    NotifyChange(core_);
}

void LineEditWidget::keyPressEvent(QKeyEvent* event) {
    if (digitsOnly_ && IsTypedCharacter(event)) {
        const QChar c = event->text().at(0);
        // Only ASCII digits pass. Any other typed character beeps and is swallowed, while non-text
        // keys such as arrows go on to QLineEdit.
        if (c < u'0' || c > u'9') {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void LineEditWidget::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Focus changes caused by a popup opening or closing are not reported.
    if (event->reason() != Qt::PopupFocusReason) NotifyLive(core_, EN_SETFOCUS);
}

void LineEditWidget::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) NotifyLive(core_, EN_KILLFOCUS);
}

// --- MultiEditWidget

MultiEditWidget::MultiEditWidget(std::weak_ptr<WindowCore> core, std::uint32_t style,
                                 QWidget* parent)
    : QPlainTextEdit(parent), core_(std::move(core)), wantReturn_((style & ES_WANTRETURN) != 0) {
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    // A classic edit with a scroll bar style shows the bar at all times.
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
    // Lines wrap at the widget's width unless ES_AUTOHSCROLL or WS_HSCROLL asks for horizontal
    // scrolling.
    const bool wraps = !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
    setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setReadOnly((style & ES_READONLY) != 0);
    setTabChangesFocus(false);
    // Every document change passes through OnContentsChange, which reports only the user's.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                OnContentsChange(position, removed, added);
            });
}

void MultiEditWidget::SetProgramText(const QString& text) {
    // The flag silences OnContentsChange during setPlainText, so text set by the program raises no
    // notification.
    programChange_ = true;
    setPlainText(text);
    programChange_ = false;
}

void MultiEditWidget::ReplaceSelection(const QString& text) {
    programChange_ = true;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    programChange_ = false;
    // Unlike SetProgramText, a replacement notifies, once, after the edit is complete.
    NotifyChange(core_);
}

void MultiEditWidget::OnContentsChange(int, int removed, int added) {
    // A change with nothing removed or added is not a text change and is not reported.
    if (programChange_ || (removed == 0 && added == 0)) return;
    NotifyChange(core_);
}

int MultiEditWidget::RoomFor(int selected) const {
    // characterCount includes the document's final separator, hence the minus one. For example,
    // limit 100, length 98 and 3 selected give room 5.
    const int length = document()->characterCount() - 1;
    return limit_ - length + selected;
}

void MultiEditWidget::keyPressEvent(QKeyEvent* event) {
    // Counted because typing or pasting replaces the selection, which frees that many characters.
    const int selected = static_cast<int>(textCursor().selectedText().size());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return inserts a line only with ES_WANTRETURN or Ctrl, and never when read-only.
        // Otherwise the key is ignored and passes on to the parent.
        if (!(wantReturn_ || ctrl) || isReadOnly()) return event->ignore();
        // The break goes in only if the limit leaves room for one character, but the key is taken
        // either way.
        if (RoomFor(selected) >= 1) InsertTyped(QStringLiteral("\n"));
        return event->accept();
    }
    // The menu key and Shift+F10 open the context menu at the caret, as on
    // Windows (Qt leaves Shift+F10 to the application).
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        ShowContextMenu(viewport()->mapToGlobal(cursorRect().bottomLeft()));
        return event->accept();
    }
    // Ctrl+Tab inserts a tab within the limit, and the key is always taken.
    if (key == Qt::Key_Tab && ctrl) {
        if (!isReadOnly() && RoomFor(selected) >= 1) InsertTyped(QStringLiteral("\t"));
        return event->accept();
    }
    // A typed character that would pass the limit beeps and is dropped. Room counts QChars, so a
    // surrogate pair needs two.
    if (IsTypedCharacter(event) && !isReadOnly() &&
        RoomFor(selected) < static_cast<int>(event->text().size())) {
        QApplication::beep();
        return event->accept();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiEditWidget::insertFromMimeData(const QMimeData* source) {
    // Data without text goes to Qt's own handling.
    if (!source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const int selected = static_cast<int>(textCursor().selectedText().size());
    // Pasted text is cut to the room the limit leaves, never below zero, and is inserted as if
    // typed.
    const int room = std::max(0, RoomFor(selected));
    InsertTyped(source->text().left(room));
}

void MultiEditWidget::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
}

void MultiEditWidget::ShowContextMenu(const QPoint& pos) {
    // Qt makes the menu the edit's child: a window that goes while the menu
    // is open (a quit by signal) takes the menu along, so it is held weakly.
    QPointer<QMenu> menu = createStandardContextMenu();
    AddMenuExtras(*menu, core_);
    menu->exec(pos);
    delete menu.data();
}

void MultiEditWidget::InsertTyped(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MultiEditWidget::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason) NotifyLive(core_, EN_SETFOCUS);
}

void MultiEditWidget::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) NotifyLive(core_, EN_KILLFOCUS);
}

// --- StaticWidget

StaticWidget::StaticWidget(std::weak_ptr<WindowCore> core, bool notify, QWidget* parent)
    : QLabel(parent), core_(std::move(core)), notify_(notify) {}

void StaticWidget::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (notify_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        NotifyLive(core_, STN_CLICKED);
}

// --- StatusBarWidget

std::uint64_t NextPaneTextSequence() {
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the old value, so numbers start at 1 and are unique across threads. A new
    // pane's sequence of 0 is never handed out, so any real text beats it.
    return last.fetch_add(1) + 1;
}

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {}

void StatusBarWidget::SetParts(std::vector<int> rightEdges) {
    // An empty list becomes one pane that reaches the right edge (-1).
    if (rightEdges.empty()) rightEdges.push_back(-1);
    rightEdges_ = std::move(rightEdges);
    // Existing panes keep their texts and sequences. New panes get empty text and sequence 0.
    texts_.resize(rightEdges_.size());
    sequences_.resize(rightEdges_.size());
    update();
}

void StatusBarWidget::SetPaneText(int pane, QString text, std::uint64_t sequence) {
    if (pane < 0 || pane >= Parts()) return;
    const auto i = static_cast<std::size_t>(pane);
    // A text whose sequence is older than the pane's latest is dropped, so a worker's text posted
    // earlier cannot overwrite a later one. An equal number is accepted.
    if (sequence < sequences_[i]) return;
    sequences_[i] = sequence;
    texts_[i] = std::move(text);
    // Repaints go through the pacer, so a flood of texts gives at most one paint a frame.
    pacer_->Update();
}

QString StatusBarWidget::PaneText(int pane) const {
    if (pane < 0 || pane >= Parts()) return {};
    return texts_[static_cast<std::size_t>(pane)];
}

int StatusBarWidget::PreferredHeight() const { return fontMetrics().height() + 8; }

void StatusBarWidget::paintEvent(QPaintEvent*) {
    FramePacer::Painting painting(*pacer_);
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    int left = 0;
    for (int i = 0; i < Parts(); ++i) {
        const int edge = rightEdges_[static_cast<std::size_t>(i)];
        // A negative edge, or one past the width, ends the pane at the right edge. A pane not
        // right of the previous one is skipped. For example, edges {100, 50, -1} at width 300 draw
        // 0 to 100, skip the second, then draw 100 to 300.
        const int right = (edge < 0 || edge > width()) ? width() : edge;
        if (right <= left) continue;
        // Each pane leaves a 2-pixel gap on its right and 2 pixels above and below. Its text is
        // clipped inside the frame and indented 3 pixels.
        const QRect pane(left, 2, right - left - 2, height() - 4);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(pane.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.save();
        painter.setClipRect(pane.adjusted(1, 1, -1, -1));
        painter.drawText(pane.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         texts_[static_cast<std::size_t>(i)]);
        painter.restore();
        left = right;
    }
}

// --- control creation

namespace {

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent,
                    const std::shared_ptr<WindowCore>& core) {
    // SS_NOTIFY decides whether a click raises STN_CLICKED.
    auto* label = new StaticWidget(core, (c.style & SS_NOTIFY) != 0, parent);
    // An icon static gets no caption, only centring. StaticIcon::SetIcon gives it its picture.
    if (c.kind == ControlKind::StaticIcon) {
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    label->setText(FromCp936(c.caption));
    label->setTextFormat(Qt::PlainText);
    const Qt::Alignment across = (c.style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    const Qt::Alignment down = (c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(across | down);
    // Word wrap is off with SS_CENTERIMAGE, which keeps a one-line caption centred vertically.
    label->setWordWrap(!(c.style & SS_CENTERIMAGE));
    return label;
}

// The check box of the classic controls: its caption starts half a digit's
// width after the box (Qt's own style leaves 6 px, which the templates'
// check boxes have no room for).
class CheckBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_CheckBoxLabelSpacing && widget)
            return widget->fontMetrics().horizontalAdvance(u'0') / 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style for every check box while the application lives.
QStyle* SharedCheckBoxStyle() {
    static QPointer<QStyle> style;
    // Parented to qApp, the style dies with it; the QPointer then reads null, and the next call
    // makes a new one.
    if (!style) {
        style = new CheckBoxStyle;
        style->setParent(qApp);
    }
    return style;
}

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent,
                    const std::weak_ptr<WindowCore>& core) {
    QAbstractButton* button = nullptr;
    if (c.kind == ControlKind::PushButton) {
        auto* push = new QPushButton(FromCp936(c.caption), parent);
        // With autoDefault off, a focused push button does not become the default button for
        // Return.
        push->setAutoDefault(false);
        button = push;
    } else {
        button = new QCheckBox(FromCp936(c.caption), parent);
        button->setStyle(SharedCheckBoxStyle());
    }
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [core] { NotifyLive(core, BN_CLICKED); });
    return button;
}

QWidget* MakeCombo(QWidget* parent, const std::weak_ptr<WindowCore>& core) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setFocusPolicy(Qt::StrongFocus);
    // activated fires only when the user chooses an item, so setting the index from the program
    // raises no CBN_SELCHANGE.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [core] { NotifyLive(core, CBN_SELCHANGE); });
    return combo;
}

QWidget* MakeWidget(const ControlTemplate& c, QWidget* parent,
                    const std::shared_ptr<WindowCore>& core) {
    switch (c.kind) {
        case ControlKind::GroupBox:
            return new QGroupBox(FromCp936(c.caption), parent);
        case ControlKind::StaticText:
        case ControlKind::StaticIcon:
            return MakeStatic(c, parent, core);
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
            return MakeButton(c, parent, core);
        case ControlKind::DropDownList:
            return MakeCombo(parent, core);
        case ControlKind::Edit:
            return new LineEditWidget(core, c.style, parent);
        case ControlKind::MultiLineEdit:
            return new MultiEditWidget(core, c.style, parent);
        case ControlKind::Custom:
            // A custom control is made by the class registered under its name. An unknown name
            // gives no widget, and CreateControlWidget then returns null.
            if (const CustomControlClass* custom = FindCustomControl(c.className))
                return custom->makeWidget(parent, c, core);
            return nullptr;
    }
    return nullptr;
}

}  // namespace

QWidget* CreateControlWidget(const ControlTemplate& control, const Rect& pixels, QWidget* parent,
                             const std::shared_ptr<WindowCore>& core) {
    QWidget* widget = MakeWidget(control, parent, core);
    if (!widget) return nullptr;
    // Negative widths and heights are clamped to zero.
    QRect geometry(pixels.left, pixels.top, std::max(0, pixels.Width()),
                   std::max(0, pixels.Height()));
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The template's height is the dropped list's; the closed box is
        // as high as the font needs, as the classic combo sizes itself.
        const int itemHeight = parent->fontMetrics().height() + 2;
        const int closed = parent->fontMetrics().height() + 8;
        combo->setMaxVisibleItems(std::max(1, (geometry.height() - closed) / itemHeight));
        geometry.setHeight(closed);
    }
    widget->setGeometry(geometry);
    widget->setEnabled(!(control.style & WS_DISABLED));
    // A control without WS_VISIBLE is hidden. Otherwise its visibility is left to Qt.
    if (!(control.style & WS_VISIBLE)) widget->setVisible(false);
    BindWidget(core, widget);
    return widget;
}

}  // namespace platform::toolkit::detail
