/*
 * Keeps one process-wide record of the current Application, its main window's handle and the
 * title, under one mutex so any thread can read them. The Application constructor makes itself
 * current and seeds the title with its name. SetMainWnd and the window creation and destruction
 * hooks republish the handle, the hooks only for the current application's main window. GetMainWnd
 * and GetAppTitle read the record.
 */
#include "platform/toolkit/application.h"

#include <mutex>
#include <string>

#include "platform/toolkit/backend.h"
#include "platform/toolkit/window.h"
#include "platform/toolkit/window_thread.h"

namespace platform::toolkit {

namespace {

struct AppState {
    std::mutex mutex;
    // The most recently constructed Application; a later one replaces an earlier one.
    Application* current = nullptr;
    WindowHandle mainHandle;  // published for other threads
    std::string title;        // code page 936
};

AppState& State() {
    static AppState state;
    return state;
}

void Publish(const WindowHandle& handle) {
    std::scoped_lock lock(State().mutex);
    State().mainHandle = handle;
}

}  // namespace

namespace detail {

void PublishAppTitle(const std::string& title) {
    std::scoped_lock lock(State().mutex);
    State().title = title;
}

void OnWindowCreated(Window& window) {
    Application* app = Application::Current();
    if (app && app->GetMainWindow() == &window) Publish(window.GetSafeHwnd());
}

void OnWindowDestroyed(Window& window) {
    Application* app = Application::Current();
    if (app && app->GetMainWindow() == &window) Publish(WindowHandle());
}

}  // namespace detail

Application::Application(std::string appName) : appName_(std::move(appName)) {
    std::scoped_lock lock(State().mutex);
    State().current = this;
    State().title = appName_;
}

Application::~Application() {
    {
        std::scoped_lock lock(State().mutex);
        // An application already replaced leaves the state and the teardown setting to its
        // successor.
        if (State().current != this) return;
        State().current = nullptr;
        State().mainHandle = WindowHandle();
    }
    SetWindowTeardown(false);  // the teardown was this application's
}

Application* Application::Current() {
    std::scoped_lock lock(State().mutex);
    return State().current;
}

void Application::SetMainWnd(Window* window) {
    mainWindow_ = window;
    Publish(window ? window->GetSafeHwnd() : WindowHandle());
    if (window) SetWindowTeardown(false);
}

WindowHandle GetMainWnd() {
    std::scoped_lock lock(State().mutex);
    // A published handle whose window no longer exists reads as empty.
    return State().mainHandle.IsWindow() ? State().mainHandle : WindowHandle();
}

std::string GetAppTitle() {
    {
        std::scoped_lock lock(State().mutex);
        // The title is copied under the lock; with none set, the executable name is used.
        if (!State().title.empty()) return State().title;
    }
    return detail::ExecutableName();
}

}  // namespace platform::toolkit
