// Requests from worker threads to the window thread, and its teardown.
//
// RunOnWindowThread(function) runs function on the window thread while the
// caller waits, and gives true once it has run ("served"). On the window
// thread itself it calls function directly (a blocking queued call there
// would wait for itself). Requests are served in the order they arrive,
// also while the window thread is inside a modal message box.
//
// Teardown: while the window thread is ending the worker threads it cannot
// serve their requests. From SetWindowTeardown(true) on, a request that
// arrives, or is still waiting to be served, returns false at once and its
// function never runs; a request already running finishes. The toolkit sets
// the teardown when the application's main window begins to be destroyed
// (before its WM_DESTROY) and clears it when a new main window is set.
// Without a started toolkit every request returns false.
//
// Threads: RunOnWindowThread from any thread; SetWindowTeardown on the
// window thread; the queries from anywhere.
#pragma once

#include <functional>

namespace platform::toolkit {

bool RunOnWindowThread(const std::function<void()>& function);
void SetWindowTeardown(bool tearingDown);
bool IsWindowTeardown();
bool IsWindowThread();

}  // namespace platform::toolkit
