/*
 * Maps the classic window calls onto Qt widgets. Each call reaches its widget through the shared
 * core and does nothing, or returns an empty, zero or false result, once the core is gone. Text
 * calls choose a conversion by the widget's concrete type, trying TextControl and the toolkit's
 * own widgets before the plain Qt classes, and fall back to the window title. Messages go through
 * Dispatch at once or are posted to the core's receiver under its mutex. Destruction goes to the
 * dialog's own teardown or to the child teardown.
 */
#include "platform/toolkit/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/qt/icon_image.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/text_control.h"
#include "platform/toolkit/qt/widgets.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace detail {
// Dialog destruction lives with the dialog (dialog.cpp).
void DestroyDialogWindow(Dialog& dialog);
void DestroyChildWindow(WindowCore& core);
}  // namespace detail

namespace {

// Gives null both for an empty handle and for a core marked gone, because MarkGone clears widget.
// Nearly every call below returns early on that null.
QWidget* WidgetOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? core->widget : nullptr;
}

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// --- WindowHandle

bool WindowHandle::IsWindow() const {
    // A handle may be used from any thread, so it tests the receiver under the mutex rather than
    // the widget, which belongs to the window thread.
    if (!core_) return false;
    std::scoped_lock lock(core_->mutex);
    return core_->receiver != nullptr;
}

bool WindowHandle::PostMessage(unsigned message, WParam wParam, LParam lParam) const {
    if (!core_) return false;
    // MarkGone clears the receiver under this same lock before the widget and its receiver child
    // are deleted. Holding the lock through the post keeps that from falling between the check and
    // the post.
    std::scoped_lock lock(core_->mutex);
    if (!core_->receiver) return false;
    detail::PostHandoff(core_->receiver, new detail::PostedMessageEvent(message, wParam, lParam));
    return true;
}

// --- Window: identity

bool Window::IsWindow() const { return WidgetOf(core_) != nullptr; }

// --- text

std::string Window::GetWindowText() const {
    QWidget* w = WidgetOf(core_);
    if (!w) return {};
    using namespace detail;
    // TextControl comes first because it keeps its own text. The multi-line edit converts through
    // FromWidgetText, the other widgets through ToCp936, and a widget of none of these types
    // reports its window title.
    if (auto* control = dynamic_cast<TextControl*>(w)) return control->Text();
    if (auto* multi = dynamic_cast<MultiEditWidget*>(w))
        return FromWidgetText(multi->toPlainText(), true);
    if (auto* line = dynamic_cast<QLineEdit*>(w)) return ToCp936(line->text());
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) return ToCp936(button->text());
    if (auto* combo = dynamic_cast<QComboBox*>(w)) return ToCp936(combo->currentText());
    if (auto* group = dynamic_cast<QGroupBox*>(w)) return ToCp936(group->title());
    if (auto* label = dynamic_cast<QLabel*>(w)) return ToCp936(label->text());
    if (auto* bar = dynamic_cast<StatusBarWidget*>(w)) return ToCp936(bar->PaneText(0));
    return ToCp936(w->windowTitle());
}

// Only a TextControl reports its length directly. Any other widget pays for a full GetWindowText
// and counts the bytes of the converted text, not Qt characters.
int Window::GetWindowTextLength() const {
    if (auto* control = dynamic_cast<detail::TextControl*>(WidgetOf(core_)))
        return control->TextLength();
    return static_cast<int>(GetWindowText().size());
}

void Window::SetWindowText(const std::string& text) {
    QWidget* w = WidgetOf(core_);
    if (!w) return;
    using namespace detail;
    if (auto* control = dynamic_cast<TextControl*>(w)) return control->SetText(text);
    if (auto* multi = dynamic_cast<MultiEditWidget*>(w))
        return multi->SetProgramText(ToWidgetText(text, true));
    if (auto* line = dynamic_cast<LineEditWidget*>(w)) return line->SetProgramText(FromCp936(text));
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) return button->setText(FromCp936(text));
    if (dynamic_cast<QComboBox*>(w)) return;  // a drop-down list has no text of its own
    if (auto* group = dynamic_cast<QGroupBox*>(w)) return group->setTitle(FromCp936(text));
    if (auto* label = dynamic_cast<QLabel*>(w)) return label->setText(FromCp936(text));
    // A fresh sequence number makes this text win over any older pane text that a worker still has
    // queued.
    if (auto* bar = dynamic_cast<StatusBarWidget*>(w)) return bar->SetPaneText(0, FromCp936(text), NextPaneTextSequence());
    w->setWindowTitle(FromCp936(text));
}

// --- state and placement

bool Window::EnableWindow(bool enable) {
    QWidget* w = WidgetOf(core_);
    if (!w) return false;
    // Returns whether the window was disabled before the call. For example, disabling an enabled
    // window returns false.
    const bool wasDisabled = !w->isEnabled();
    w->setEnabled(enable);
    return wasDisabled;
}

bool Window::IsWindowEnabled() const {
    QWidget* w = WidgetOf(core_);
    return w && w->isEnabled();
}

bool Window::ShowWindow(int command) {
    QWidget* w = WidgetOf(core_);
    if (!w) return false;
    // A child is judged relative to its parent, so a shown child of a hidden dialog still counts
    // as visible for the return value.
    const bool wasVisible = w->isWindow() ? w->isVisible() : w->isVisibleTo(w->parentWidget());
    switch (command) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_MINIMIZE:
            w->showMinimized();
            break;
        case SW_MAXIMIZE:
            w->showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            // A child widget has no normal state to restore to, so it is only shown.
            w->isWindow() ? w->showNormal() : w->show();
            break;
        // Any other command shows the widget without changing its minimized or maximized state.
        default:
            w->show();
            break;
    }
    return wasVisible;
}

bool Window::IsWindowVisible() const {
    QWidget* w = WidgetOf(core_);
    return w && w->isVisible();
}

bool Window::IsIconic() const {
    QWidget* w = WidgetOf(core_);
    return w && w->window()->isMinimized();
}

bool Window::SetWindowPos(const Window*, int x, int y, int cx, int cy, unsigned flags) {
    QWidget* w = WidgetOf(core_);
    if (!w) return false;
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (!(flags & SWP_NOSIZE)) {
        // A top-level window is sized with its frame, as the classic call does.
        const QSize frame = w->isWindow() ? w->frameGeometry().size() - w->size() : QSize(0, 0);
        // For example, cx 400 with a frame 16 pixels wider than the client area gives a widget
        // width of 384. A size smaller than the frame clamps to 0.
        w->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    }
    // Show and hide are applied after the move and resize; with both flags set, the window ends up
    // hidden.
    if (flags & SWP_SHOWWINDOW) w->show();
    if (flags & SWP_HIDEWINDOW) w->hide();
    return true;
}

Rect Window::GetClientRect() const {
    QWidget* w = WidgetOf(core_);
    if (!w) return {};
    return {0, 0, w->width(), w->height()};
}

Rect Window::GetWindowRect() const {
    QWidget* w = WidgetOf(core_);
    if (!w) return {};
    // A top-level window's rectangle includes its frame. A child's rectangle covers only its
    // widget, mapped from its origin to the screen. Rect holds right and bottom, so each is the
    // origin plus the size.
    if (w->isWindow()) {
        const QRect frame = w->frameGeometry();
        return {frame.left(), frame.top(), frame.left() + frame.width(),
                frame.top() + frame.height()};
    }
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height()};
}

void Window::ScreenToClient(Point* point) const {
    QWidget* w = WidgetOf(core_);
    if (!w) return;
    const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
}

void Window::ClientToScreen(Point* point) const {
    QWidget* w = WidgetOf(core_);
    if (!w) return;
    const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
}

void Window::Invalidate(bool) {
    if (QWidget* w = WidgetOf(core_)) w->update();
}

void Window::UpdateWindow() {
    if (QWidget* w = WidgetOf(core_)) w->repaint();
}

void Window::InvalidateRect(const Rect* rect, bool) {
    QWidget* w = WidgetOf(core_);
    if (!w) return;
    // A null rect repaints the whole widget.
    if (rect)
        w->update(ToQRect(*rect));
    else
        w->update();
}

void Window::SetIcon(const Icon& icon, bool) {
    QWidget* w = WidgetOf(core_);
    if (!w || icon.IsNull()) return;
    // The image is added as one more pixmap of the existing window icon rather than replacing it,
    // so icons of different sizes set by separate calls are kept together.
    QIcon windowIcon = w->windowIcon();
    windowIcon.addPixmap(QPixmap::fromImage(icon.Image()->image));
    w->setWindowIcon(windowIcon);
}

// --- focus

Window* Window::SetFocus() {
    // The previous focus is read before anything changes. activateWindow runs before setFocus so
    // that the focus applies to a window that is active now.
    Window* previous = GetFocus();
    if (QWidget* w = WidgetOf(core_)) {
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

Window* Window::GetFocus() {
    // Finds the nearest toolkit core above the focused widget. The result is null when the focus
    // is inside a window the toolkit did not build.
    QWidget* focus = detail::FocusedWidget();
    detail::WindowCore* core = focus ? detail::CoreOf(focus) : nullptr;
    return core ? core->Object() : nullptr;
}

// --- messages

LResult Window::SendMessage(unsigned message, WParam wParam, LParam lParam) {
    // A gone window answers 0 to every message.
    if (!IsWindow()) return 0;
    return detail::Dispatch(*core_, message, wParam, lParam);
}

bool Window::DestroyWindow() {
    if (!IsWindow()) return false;
    // A dialog is torn down by its dialog code, and any other core by the child teardown.
    if (core_->type == detail::CoreType::Dialog && core_->dialog) {
        detail::DestroyDialogWindow(*core_->dialog);
    } else {
        detail::DestroyChildWindow(*core_);
    }
    return true;
}

}  // namespace platform::toolkit
