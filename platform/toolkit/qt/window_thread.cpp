// The window thread's request queue on Qt: a receiver object on the window
// thread takes each request as a posted event.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <memory>

#include "platform/toolkit/backend.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit::detail {

namespace {

QEvent::Type RequestEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class RequestEvent : public HandoffEvent {
public:
    explicit RequestEvent(std::function<void()> serve)
        : HandoffEvent(RequestEventType()), serve_(std::move(serve)) {}
    std::function<void()> serve_;
};

class RequestReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != RequestEventType()) return QObject::event(event);
        auto* request = static_cast<RequestEvent*>(event);
        request->Acquire();
        request->serve_();
        return true;
    }
};

// Set and cleared on the window thread; read by posters under the request
// service's lock, which the service holds while it is running.
QObject* g_receiver = nullptr;

}  // namespace

void StartRequestQueue() { g_receiver = new RequestReceiver; }

void PostRequest(std::function<void()> serve) {
    PostHandoff(g_receiver, new RequestEvent(std::move(serve)));
}

void StopRequestQueue() { delete std::exchange(g_receiver, nullptr); }

void RunGuardedCall(const std::function<void()>& call) {
    DispatchScope scope;
    Guarded([&] { call(); });
}

}  // namespace platform::toolkit::detail
