/*
 * Drives Qt widgets behind toolkit windows as a user would, by sending synthetic mouse, key,
 * tooltip and context-menu events through QTest and QCoreApplication, and reads back what modal
 * windows, popup menus, tooltips and the clipboard show. Windows are reached through their core's
 * widget, and keys go to whichever widget FocusTarget finds at the moment of sending. Modal
 * windows and popup menus run nested event loops, so steps meant for them are queued beforehand
 * and served by 10 ms polling timers parented to qApp. Those timers die with the application,
 * which is how queued steps from an earlier session are detected and dropped.
 */
#include "platform/toolkit/testing/test_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QPointer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/toolkit/qt/keyboard_router.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit::testing {

namespace {

// A window that is not (or no longer) a window gives null, and every caller then does nothing.
QWidget* WidgetOf(Window& window) { return window.IsWindow() ? window.Core()->widget : nullptr; }

QWidget* ControlWidget(Window& dialog, int id) {
    Window* control = dialog.GetDlgItem(id);
    return control ? WidgetOf(*control) : nullptr;
}

QPoint ClickPoint(QWidget* widget) {
    // A check box toggles only when clicked on its indicator, so the click goes to the centre of
    // the indicator's sub-element rectangle rather than the widget's centre.
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        const QRect box =
            check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        return box.center();
    }
    return widget->rect().center();
}

QWidget* FocusTarget() {
    // An open popup menu has the keyboard, as it grabs it.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = detail::FocusedWidget()) return focus;
    return QApplication::activeWindow();
}

// The window system activates a shown window asynchronously.
void Activate(QWidget* widget) {
    widget->window()->activateWindow();
    ProcessEvents();
}

// Maps the toolkit's MOD_* bit flags one by one; any other bits are ignored, so 0 gives no
// modifiers.
Qt::KeyboardModifiers ModifiersOf(unsigned modifiers) {
    Qt::KeyboardModifiers result;
    if (modifiers & MOD_SHIFT) result |= Qt::ShiftModifier;
    if (modifiers & MOD_CONTROL) result |= Qt::ControlModifier;
    if (modifiers & MOD_ALT) result |= Qt::AltModifier;
    return result;
}

// One character (a surrogate pair stays together) as the key that types it.
void SendCharacter(const QString& c) {
    QWidget* target = FocusTarget();
    if (!target || c.isEmpty()) return;
    if (c == QStringLiteral("\n")) return QTest::keyClick(target, Qt::Key_Return);
    if (c == QStringLiteral("\t")) return QTest::keyClick(target, Qt::Key_Tab);
    Qt::Key key = Qt::Key_unknown;
    // Letters are mapped through Qt's key codes, which are the uppercase ASCII codes: 'b' gives
    // Key_A + 1 = Key_B with no modifier, and 'B' gives code 0x42 = Key_B with Shift. Any other
    // character outside printable ASCII keeps Key_unknown and is carried only as the event's text.
    const char16_t u = c.front().unicode();
    if (u >= u'a' && u <= u'z')
        key = static_cast<Qt::Key>(Qt::Key_A + (u - u'a'));
    else if (u >= 0x20 && u < 0x7F)
        key = static_cast<Qt::Key>(u);  // Qt's codes are ASCII
    const Qt::KeyboardModifiers modifiers =
        (u >= u'A' && u <= u'Z') ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::sendKeyEvent(QTest::Press, target, key, c, modifiers);
    // The focus target is looked up again for the release because the press may have moved the
    // focus or closed a popup; with no target left, the release is not sent.
    if (QWidget* again = FocusTarget())
        QTest::sendKeyEvent(QTest::Release, again, key, c, modifiers);
}

void SendCharacters(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by another unit is sent as a two-unit character, and the loop
        // then skips its second unit; a lone high surrogate at the end is sent by itself.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        SendCharacter(text.mid(i, length));
        i += length - 1;
    }
}

}  // namespace

void Click(Window& control) {
    QWidget* widget = WidgetOf(control);
    if (!widget) return;
    Activate(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, ClickPoint(widget));
}

void Click(Window& dialog, int id) {
    if (Window* control = dialog.GetDlgItem(id)) Click(*control);
}

void Focus(Window& dialog, int id) {
    QWidget* widget = ControlWidget(dialog, id);
    if (!widget) return;
    Activate(widget);
    widget->setFocus(Qt::MouseFocusReason);
}

void PressKey(unsigned virtualKey, unsigned modifiers) {
    QWidget* target = FocusTarget();
    const int key = detail::QtKeyOf(virtualKey);
    // QtKeyOf giving 0 means the virtual key has no Qt counterpart, and nothing is sent.
    if (!target || key == 0) return;
    QTest::keyClick(target, static_cast<Qt::Key>(key), ModifiersOf(modifiers));
}

void TypeText(const std::string& text) { SendCharacters(detail::FromCp936(text)); }

void TypeUtf8Text(const std::string& utf8) { SendCharacters(QString::fromStdString(utf8)); }

void ChooseComboItem(Window& dialog, int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(dialog, id));
    if (!combo) return;
    Activate(combo);
    combo->setFocus(Qt::MouseFocusReason);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // Picking the row in the popup's view and pressing Return commits it the way keyboard
    // selection does, so the combo raises its usual change signals.
    view->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ProcessEvents();
}

namespace {

// A tooltip request at point of widget, as resting the mouse there makes.
std::string TipAt(QWidget* widget, const QPoint& point) {
    // Hiding any earlier tooltip first means isVisible afterwards reflects only this request;
    // sendEvent handles the help event before returning.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QCoreApplication::sendEvent(widget, &help);
    const std::string text = QToolTip::isVisible() ? detail::ToCp936(QToolTip::text()) : "";
    QToolTip::hideText();
    return text;
}

}  // namespace

std::string HoverTip(Window& dialog, int id) {
    QWidget* widget = ControlWidget(dialog, id);
    return widget ? TipAt(widget, widget->rect().center()) : std::string();
}

std::string HoverComboItemTip(Window& dialog, int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(ControlWidget(dialog, id));
    // An index outside 0..count-1 gives an empty text without dropping the list.
    if (!combo || index < 0 || index >= combo->count()) return {};
    combo->showPopup();
    ProcessEvents();
    QAbstractItemView* view = combo->view();
    const QRect item = view->visualRect(combo->model()->index(index, 0));
    const std::string text = TipAt(view->viewport(), item.center());
    combo->hidePopup();
    ProcessEvents();
    return text;
}

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents does not run deferred deletions, so objects released with deleteLater are
    // deleted here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ProcessEventsUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        ProcessEvents();
        // The predicate is checked before the timeout, so one that holds on the last pass still
        // wins; the 1 ms sleep keeps the wait from spinning the CPU.
        if (predicate()) return true;
        if (timer.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void RunEventLoopFor(int timeoutMs) {
    QEventLoop loop;
    // The timer's context is the loop, so quit is delivered to this nested loop only.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// Keeps the rectangle of every paint event the watched widget gets.
class PaintRecorder : public QObject {
public:
    // The widget is held by QPointer, so if it is destroyed first the destructor skips removing
    // the filter.
    explicit PaintRecorder(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintRecorder() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    std::vector<Rect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            // QRect's right and bottom are inclusive, so one is added to give exclusive edges: a
            // 10 x 5 rect at the origin gives right 9 and is stored as 0, 0, 10, 5.
            rects.push_back(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        }
        // Returning false lets the widget paint normally; the filter only watches.
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

}  // namespace

std::vector<Rect> PaintedWhile(Window& window, const std::function<void()>& action) {
    QWidget* widget = WidgetOf(window);
    if (!widget) return {};
    PaintRecorder recorder(widget);
    action();
    // The window system asks for the paint on the next turns of the loop.
    RunEventLoopFor(100);
    return recorder.rects;
}

bool GrabWindow(Window& window, const std::string& pngPath) {
    QWidget* widget = WidgetOf(window);
    if (!widget) return false;
    // Open popup menus are windows of their own; they are painted in where
    // they stand over the window, as a screen would show them, and the
    // picture grows to hold a menu that reaches past the window's edge.
    std::vector<QMenu*> menus;
    QRect area = widget->rect();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (!menu || !menu->isVisible()) continue;
        menus.push_back(menu);
        // The area is kept in the widget's coordinates and can start at negative values: a menu 20
        // pixels left of the widget makes area start at x = -20, and the widget is then drawn at x
        // = 20 in the picture.
        area |= QRect(widget->mapFromGlobal(menu->pos()), menu->size());
    }
    QPixmap shot(area.size());
    // Parts of the grown picture covered by neither the widget nor a menu stay white.
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap(-area.topLeft(), widget->grab());
    for (QMenu* menu : menus)
        painter.drawPixmap(widget->mapFromGlobal(menu->pos()) - area.topLeft(), menu->grab());
    painter.end();
    return shot.save(detail::FromCp936(pngPath), "PNG");
}

// The timer polls every 10 ms until a modal QMessageBox is active, and keeps running until one
// appears.
void AnswerNextRealBox(int answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        QAbstractButton* button =
            box->button(answer == IDOK ? QMessageBox::Ok : QMessageBox::Cancel);
        if (!button) button = box->button(QMessageBox::Ok);
        // The timer is stopped before the click, so it answers a single box even if the click lets
        // another event turn run.
        timer->stop();
        timer->deleteLater();
        if (button) button->click();
    });
    timer->start();
}

namespace {

struct ModalSteps {
    std::deque<std::function<void()>> steps;
    // Keeps the window that took the last step, so one modal window never takes two steps;
    // QPointer clears it when that window is destroyed.
    QPointer<QWidget> lastServed;
    QPointer<QTimer> timer;  // goes with the application of its session
};

// A modal window that a step's keys did not close within this time is
// closed, so that a test fails on what it expects instead of hanging.
constexpr int kStuckModalMs = 5000;

ModalSteps& Modal() {
    static ModalSteps modal;
    return modal;
}

// Serves the next step once a new modal window is up and focused.
void ServeModalStep() {
    ModalSteps& modal = Modal();
    QWidget* shown = QApplication::activeModalWidget();
    // Nothing is done until a modal window other than the last served one is visible.
    if (!shown || shown == modal.lastServed || !shown->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    // A step is served only once the focus lies inside the shown window, because its keys go to
    // the focused widget.
    if (!focus || focus->window() != shown) {
        // A modal window shown again after one above it has closed: the
        // window system gives it back the focus; the offscreen one does not.
        if (!focus) shown->activateWindow();
        return;
    }
    modal.lastServed = shown;
    std::function<void()> step = std::move(modal.steps.front());
    modal.steps.pop_front();
    // The timer stops as soon as the queue empties, which keeps the front() above from being
    // reached on an empty queue.
    if (modal.steps.empty()) modal.timer->stop();
    step();
    // The close timer is parented to the served window, so it goes away with it, and the QPointer
    // guards a window closed and deleted meanwhile.
    QTimer::singleShot(kStuckModalMs, shown, [served = QPointer<QWidget>(shown)] {
        if (served && served->isVisible()) served->close();
    });
}

}  // namespace

void WhenModalShown(std::function<void()> step) {
    ModalSteps& modal = Modal();
    // Steps left by an earlier session never run: their state is gone.
    if (!modal.timer) modal.steps.clear();
    modal.steps.push_back(std::move(step));
    if (!modal.timer) {
        modal.timer = new QTimer(qApp);
        modal.timer->setInterval(10);
        QObject::connect(modal.timer, &QTimer::timeout, modal.timer, ServeModalStep);
    }
    modal.timer->start();
}

void ForgetModalSteps() {
    ModalSteps& modal = Modal();
    modal.steps.clear();
    if (modal.timer) modal.timer->stop();
}

std::string ModalTitle() {
    QWidget* shown = QApplication::activeModalWidget();
    return shown ? detail::ToCp936(shown->windowTitle()) : std::string();
}

std::string ModalText() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box ? detail::ToCp936(box->text()) : std::string();
}

std::vector<std::string> ModalFileTypes() {
    std::vector<std::string> types;
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* list = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
    if (!list) return types;
    for (int i = 0; i < list->count(); ++i) types.push_back(detail::ToCp936(list->itemText(i)));
    return types;
}

namespace {

// Removes "(&X)" marks whole, protects escaped "&&" as a \x01 placeholder while lone '&' marks are
// dropped, then restores one '&': "Save(&S)" gives "Save", "&Open" gives "Open", "A && B" gives "A
// & B".
QString WithoutMnemonic(QString text) {
    static const QRegularExpression marked(QStringLiteral("\\(&.\\)"));
    text.remove(marked);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

template <typename Control>
std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown) return texts;
    // Only visible controls are listed, in the order findChildren gives them.
    for (Control* control : shown->findChildren<Control*>())
        if (control->isVisible()) texts.push_back(detail::ToCp936(WithoutMnemonic(control->text())));
    return texts;
}

}  // namespace

std::vector<std::string> ModalButtonTexts() { return ShownTexts<QPushButton>(); }
std::vector<std::string> ModalLabelTexts() { return ShownTexts<QLabel>(); }

void RightClick(Window& dialog, int id) {
    QWidget* widget = ControlWidget(dialog, id);
    if (!widget) return;
    Activate(widget);
    widget->setFocus(Qt::MouseFocusReason);
    // A scroll area takes mouse events on its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
    const QPoint at = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

namespace {

struct MenuSteps {
    std::deque<std::function<void()>> steps;
    QPointer<QWidget> lastServed;
    QPointer<QTimer> timer;
};

MenuSteps& Menus() {
    static MenuSteps menus;
    return menus;
}

void ServeMenuStep() {
    MenuSteps& menus = Menus();
    QWidget* shown = QApplication::activePopupWidget();
    // Only a visible QMenu popup counts, and unlike modal steps no focus check is needed, since
    // the menu grabs the keyboard.
    if (!qobject_cast<QMenu*>(shown) || shown == menus.lastServed || !shown->isVisible()) return;
    menus.lastServed = shown;
    std::function<void()> step = std::move(menus.steps.front());
    menus.steps.pop_front();
    if (menus.steps.empty()) menus.timer->stop();
    step();
    // A menu a step left open is closed, so a test fails instead of hanging.
    QTimer::singleShot(kStuckModalMs, shown, [served = QPointer<QWidget>(shown)] {
        if (served && served->isVisible()) served->close();
    });
}

QAction* ShownMenuAction(const std::string& text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (detail::ToCp936(WithoutMnemonic(action->text())) == text) return action;
    return nullptr;
}

}  // namespace

void WhenMenuShown(std::function<void()> step) {
    MenuSteps& menus = Menus();
    if (!menus.timer) menus.steps.clear();
    menus.steps.push_back(std::move(step));
    if (!menus.timer) {
        menus.timer = new QTimer(qApp);
        menus.timer->setInterval(10);
        QObject::connect(menus.timer, &QTimer::timeout, menus.timer, ServeMenuStep);
    }
    menus.timer->start();
}

std::vector<ShownMenuEntry> ShownMenuEntries() {
    std::vector<ShownMenuEntry> entries;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return entries;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        entries.push_back({detail::ToCp936(WithoutMnemonic(action->text())), action->isChecked(),
                           action->isEnabled(), action->menu() != nullptr,
                           detail::ToCp936(action->toolTip() == action->text().remove('&')
                                               ? QString()
                                               : action->toolTip())});
    }
    return entries;
}

void ClickMenuEntry(const std::string& text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* action = ShownMenuAction(text);
    if (!menu || !action) return;
    const QPoint at = menu->actionGeometry(action).center();
    // The pointer is moved onto the entry first, as a user's hover would, before the click.
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
}

ClientSizeLimits SystemClientSizeLimits(Window& window) {
    QWidget* widget = WidgetOf(window);
    if (!widget) return {};
    // The minimum is raised to at least 1 x 1; the maximum is passed through as the widget gives
    // it.
    const QSize smallest = widget->minimumSize().expandedTo(QSize(1, 1));
    const QSize largest = widget->maximumSize();
    return {.smallest = {smallest.width(), smallest.height()},
            .largest = {largest.width(), largest.height()}};
}

std::string ClipboardText() { return detail::ToCp936(QGuiApplication::clipboard()->text()); }

}  // namespace platform::toolkit::testing
