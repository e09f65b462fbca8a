// The shared core of one window, and the few functions that move messages
// between Qt and the toolkit's objects. Toolkit-internal (Qt-facing).
//
// A core exists for every dialog, control and status bar the toolkit makes.
// The Window objects of callers share it; widgets hold it weakly. The core
// is marked gone (widget and receiver null) before its widget is deleted:
// from then on toolkit calls on it do nothing and posts are dropped.
// Everything but `mutex`/`receiver` belongs to the window thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/window_identity.h"

class QWidget;

namespace platform::toolkit {
class Dialog;
class Window;
}  // namespace platform::toolkit

namespace platform::toolkit::detail {

struct WindowCore : WindowIdentity {
    // Any thread, under mutex: where posted messages go; null once gone.
    std::mutex mutex;
    QObject* receiver = nullptr;

    // Window thread.
    QWidget* widget = nullptr;  // null once gone

    ~WindowCore();
    bool Alive() const { return widget != nullptr; }
    // The nearest dialog at or above this core.
    WindowCore* OwningDialog();
};

// The widget with the keyboard focus: Qt's focus widget, or, while the
// window system has not yet activated a shown window, that window's focus
// child (the classic focus belongs to the thread, not to activation).
QWidget* FocusedWidget();

// The core of w or of its nearest ancestor that has one, within w's own
// window; nullptr if none (a widget inside a window the toolkit did not
// build, such as a file dialog, belongs to no toolkit window).
WindowCore* CoreOf(const QWidget* w);
std::shared_ptr<WindowCore> SharedCoreOf(const QWidget* w);
// Makes widget this core's widget (and the target of posted messages).
void BindWidget(const std::shared_ptr<WindowCore>& core, QWidget* widget);
// Marks the core and all cores below it gone; frees their default objects.
void MarkGone(WindowCore& core);

// Runs code and reports an exception that leaves it in a message box;
// gives fallback then. Every call from Qt into callers' code goes through
// here: an exception must not unwind through Qt.
template <class R, class F>
R Guarded(F&& code, R fallback);
template <class F>
void Guarded(F&& code) {
    Guarded<int>(
        [&] {
            code();
            return 0;
        },
        0);
}
void ReportException(const char* what);

// A message to the core's object (dialogs run their message map), guarded.
LResult Dispatch(WindowCore& core, unsigned message, WParam wParam, LParam lParam);
// A control's notification: WM_COMMAND to its dialog.
void Notify(const std::shared_ptr<WindowCore>& control, unsigned code);
void Notify(WindowCore& control, unsigned code);

// An event made on one thread and handled (or dropped) on the window
// thread. Qt's queue hands it over under locks that a thread sanitizer
// cannot see (Qt is not instrumented); the release/acquire pair makes the
// hand-over of its fields visible without suppressing anything.
class HandoffEvent : public QEvent {
public:
    explicit HandoffEvent(QEvent::Type type) : QEvent(type) {}
    ~HandoffEvent() override { Acquire(); }
    void Publish() { published_.store(true, std::memory_order_release); }
    void Acquire() const { (void)published_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> published_{false};
};

// Posts a HandoffEvent (taking ownership) to receiver.
void PostHandoff(QObject* receiver, HandoffEvent* event);

// The event type of posted messages.
QEvent::Type PostedMessageEventType();
class PostedMessageEvent : public HandoffEvent {
public:
    PostedMessageEvent(unsigned message, WParam w, LParam l)
        : HandoffEvent(PostedMessageEventType()), message_(message), wParam_(w), lParam_(l) {}
    unsigned message_;
    WParam wParam_;
    LParam lParam_;
};

// Queues call for the window thread, to run if the window still exists
// then; false when it is gone already. Any thread.
bool PostCall(WindowCore& core, std::function<void()> call);

// Deletes a widget now, or later when toolkit code may be running inside it.
void DisposeWidget(QWidget* widget);
// Marks a call from Qt into toolkit callers' code (handlers, pre-translation)
// so that a window destroyed meanwhile is deleted only after it returns.
class DispatchScope {
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

template <class R, class F>
R Guarded(F&& code, R fallback) {
    try {
        return code();
    } catch (const std::exception& e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("unknown exception");
    }
    return fallback;
}

}  // namespace platform::toolkit::detail
