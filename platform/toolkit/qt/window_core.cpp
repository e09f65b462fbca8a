/*
 * Binds toolkit cores to Qt widgets and carries messages between them. BindWidget stores a raw
 * pointer to the core as a widget property and creates a MessageReceiver child that takes both
 * posted messages and queued calls. CoreOf walks up from any widget to that property, and MarkGone
 * clears it, the receiver and the widget pointer through the whole tree of child cores. Dispatch
 * runs a message through the core's Window object inside a DispatchScope and an exception guard.
 * DisposeWidget reads the scope depth and defers deletion while such a call is on the stack.
 */
#include "platform/toolkit/qt/window_core.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::detail {

namespace {

constexpr const char* kCoreProperty = "platform.toolkit.core";
// The number of DispatchScopes currently open. Any value above zero means toolkit callers' code is
// on the stack.
int g_dispatchDepth = 0;

// Receives the messages posted to one window; a child of its widget, so
// that Qt discards what is still queued when the widget is deleted.
class CallEvent : public HandoffEvent {
public:
    explicit CallEvent(std::function<void()> call)
        : HandoffEvent(CallEventType()), call_(std::move(call)) {}
    static QEvent::Type CallEventType() {
        // The type is registered once, on first use, so every CallEvent carries the same type and
        // the receiver can tell it apart from posted messages.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::function<void()> call_;
};

class MessageReceiver : public QObject {
public:
    MessageReceiver(std::weak_ptr<WindowCore> core, QObject* parent)
        : QObject(parent), core_(std::move(core)) {}

    bool event(QEvent* event) override {
        if (event->type() == CallEvent::CallEventType()) {
            // Acquire pairs with Publish in PostHandoff and runs before any field is read. An
            // event whose core was freed or marked gone is still consumed and returns true,
            // without running.
            static_cast<CallEvent*>(event)->Acquire();
            if (auto core = core_.lock(); core && core->Alive())
                Guarded([&] { static_cast<CallEvent*>(event)->call_(); });
            return true;
        }
        if (event->type() != PostedMessageEventType()) return QObject::event(event);
        auto* posted = static_cast<PostedMessageEvent*>(event);
        posted->Acquire();
        if (auto core = core_.lock(); core && core->Alive())
            Dispatch(*core, posted->message_, posted->wParam_, posted->lParam_);
        return true;
    }

private:
    std::weak_ptr<WindowCore> core_;
};

}  // namespace

WindowCore::~WindowCore() = default;

WindowIdentity& IdentityOf(WindowCore& core) { return core; }

WindowCore* WindowCore::OwningDialog() {
    // A dialog core returns itself.
    for (WindowCore* c = this; c; c = c->parent)
        if (c->type == CoreType::Dialog) return c;
    return nullptr;
}

QWidget* FocusedWidget() {
    // Qt's focus widget comes first, then the active modal's focus child, then the focus child of
    // any visible toolkit window. For example, a dialog shown but not yet activated has no Qt
    // focus widget, so the loop finds its focus child.
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal->focusWidget();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && CoreOf(window) && window->focusWidget())
            return window->focusWidget();
    return nullptr;
}

WindowCore* CoreOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kCoreProperty);
        if (v.isValid()) return static_cast<WindowCore*>(v.value<void*>());
        // A window the toolkit did not build (a file dialog, a message box,
        // a drop-down) is its own: its keys and focus are not the owner's.
        if (w->isWindow()) return nullptr;
    }
    return nullptr;
}

std::shared_ptr<WindowCore> SharedCoreOf(const QWidget* w) {
    // A child core's owning pointer is found among its parent's children. A top-level dialog
    // core's pointer comes from its Dialog, and a core with neither gives null.
    WindowCore* core = CoreOf(w);
    if (!core) return nullptr;
    if (core->parent) {
        for (const auto& child : core->parent->children)
            if (child.get() == core) return child;
    }
    if (core->dialog) return core->dialog->Core();
    return nullptr;
}

void BindWidget(const std::shared_ptr<WindowCore>& core, QWidget* widget) {
    core->widget = widget;
    // The raw pointer stays valid only while the core is alive. MarkGone removes the property, so
    // CoreOf stops finding this core from then on.
    widget->setProperty(kCoreProperty, QVariant::fromValue(static_cast<void*>(core.get())));
    auto* receiver = new MessageReceiver(core, widget);
    // Only receiver is set under the lock, because other threads read it when they post. The
    // widget and its property belong to the window thread.
    std::scoped_lock lock(core->mutex);
    core->receiver = receiver;
}

void MarkGone(WindowCore& core) {
    // Recursion marks every descendant gone before this core clears children and may release their
    // shared pointers.
    for (const auto& child : core.children) MarkGone(*child);
    {
        std::scoped_lock lock(core.mutex);
        core.receiver = nullptr;
    }
    if (core.widget) core.widget->setProperty(kCoreProperty, QVariant());
    core.widget = nullptr;
    core.children.clear();
    core.defaultObject.reset();
}

LResult Dispatch(WindowCore& core, unsigned message, WParam wParam, LParam lParam) {
    Window* object = core.Object();
    if (!object) return 0;
    // The scope keeps DisposeWidget from deleting a widget while WindowProc may still be running
    // in it. An exception from WindowProc is reported, and the message answers 0.
    DispatchScope depth;
    return Guarded<LResult>([&] { return object->WindowProc(message, wParam, lParam); }, 0);
}

void Notify(WindowCore& control, unsigned code) {
    // Nothing is sent for a gone control, a control without a parent, or a gone parent. wParam
    // packs the control id and the code through MakeWParam, and lParam is 0.
    if (!control.Alive() || !control.parent || !control.parent->Alive()) return;
    const WParam w = MakeWParam(static_cast<unsigned>(control.id), code);
    Dispatch(*control.parent, WM_COMMAND, w, 0);
}

void Notify(const std::shared_ptr<WindowCore>& control, unsigned code) {
    if (control) Notify(*control, code);
}

bool PostCall(WindowCore& core, std::function<void()> call) {
    std::scoped_lock lock(core.mutex);
    if (!core.receiver) return false;
    PostHandoff(core.receiver, new CallEvent(std::move(call)));
    return true;
}

void PostHandoff(QObject* receiver, HandoffEvent* event) {
    // Publish runs before postEvent hands the event over, so the receiver's Acquire sees every
    // field written before it.
    event->Publish();
    QCoreApplication::postEvent(receiver, event);
}

void ReportException(const char* what) {
    MessageBox(std::string(what ? what : "exception"), MB_OK | MB_ICONERROR);
}

QEvent::Type PostedMessageEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void DisposeWidget(QWidget* widget) {
    if (!widget) return;
    // Hiding at once keeps a deferred widget off the screen until the event loop deletes it.
    widget->hide();
    if (g_dispatchDepth > 0)
        widget->deleteLater();
    else
        delete widget;
}

DispatchScope::DispatchScope() { ++g_dispatchDepth; }
DispatchScope::~DispatchScope() { --g_dispatchDepth; }

}  // namespace platform::toolkit::detail
