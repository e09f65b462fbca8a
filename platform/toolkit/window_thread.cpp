#include "platform/toolkit/window_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/toolkit/backend.h"

// Why not a blocking call through the window system's queue: a worker
// blocked in one cannot be released, so a window thread that ends the
// workers (and waits for them) while one of them waits for it would hang.
// Here a waiting request can be abandoned: the worker waits on our own
// condition variable, and the teardown flag wakes it.

namespace platform::toolkit {

namespace {

enum class RequestStatus { Pending, Running, Done, Abandoned };

struct Request {
    const std::function<void()>* function = nullptr;
    RequestStatus status = RequestStatus::Pending;
};

struct Service {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool teardown = false;
    std::thread::id windowThread;
};

Service& TheService() {
    static Service service;
    return service;
}

void Serve(Request& request) {
    Service& service = TheService();
    {
        std::scoped_lock lock(service.mutex);
        if (request.status != RequestStatus::Pending) return;  // abandoned by its worker
        request.status = RequestStatus::Running;
    }
    detail::RunGuardedCall(*request.function);
    {
        std::scoped_lock lock(service.mutex);
        request.status = RequestStatus::Done;
    }
    service.changed.notify_all();
}

}  // namespace

bool RunOnWindowThread(const std::function<void()>& function) {
    Service& service = TheService();
    std::unique_lock lock(service.mutex);
    if (!service.running) return false;
    if (std::this_thread::get_id() == service.windowThread) {
        lock.unlock();
        function();
        return true;
    }
    if (service.teardown) return false;
    auto request = std::make_shared<Request>();
    request->function = &function;
    detail::PostRequest([request] { Serve(*request); });
    service.changed.wait(lock, [&] {
        return request->status == RequestStatus::Done ||
               (request->status == RequestStatus::Pending &&
                (service.teardown || !service.running));
    });
    if (request->status == RequestStatus::Done) return true;
    request->status = RequestStatus::Abandoned;
    return false;
}

void SetWindowTeardown(bool tearingDown) {
    Service& service = TheService();
    {
        std::scoped_lock lock(service.mutex);
        service.teardown = tearingDown;
    }
    service.changed.notify_all();
}

bool IsWindowTeardown() {
    Service& service = TheService();
    std::scoped_lock lock(service.mutex);
    return service.teardown;
}

bool IsWindowThread() {
    Service& service = TheService();
    std::scoped_lock lock(service.mutex);
    return service.running && std::this_thread::get_id() == service.windowThread;
}

namespace detail {

void StartWindowThreadService() {
    Service& service = TheService();
    StartRequestQueue();
    std::scoped_lock lock(service.mutex);
    service.windowThread = std::this_thread::get_id();
    service.teardown = false;
    service.running = true;
}

void StopWindowThreadService() {
    Service& service = TheService();
    {
        std::scoped_lock lock(service.mutex);
        service.running = false;
    }
    service.changed.notify_all();
    StopRequestQueue();  // drops the requests still queued; their workers have returned
}

}  // namespace detail

}  // namespace platform::toolkit
