// The door between the toolkit's shared code (the files beside this one)
// and its backend (qt/ on Linux, one backend per system, chosen by the
// build). The shared files keep what does not depend on the window system:
// the application's state, the window-thread request service, unit
// arithmetic, the text and number rules of dialog items. A backend gives
// them the few things only the window system can do, declared here.
// Toolkit-internal.
#pragma once

#include <functional>
#include <string>

namespace platform::toolkit {
class Window;
}  // namespace platform::toolkit

namespace platform::toolkit::detail {

// --- given by the backend

// The running program's file name without directory and extension (code
// page 936); "application" when the system does not tell.
std::string ExecutableName();

// The window thread's request queue. StartRequestQueue is called on the
// thread that becomes the window thread before any request is posted;
// PostRequest queues serve to run there, in order, also while a modal box
// runs; StopRequestQueue drops the calls still queued, unrun. PostRequest
// is only called between the two, under the service's lock.
void StartRequestQueue();
void PostRequest(std::function<void()> serve);
void StopRequestQueue();

// Runs a call from the toolkit into the program's code on the window
// thread: an exception that leaves it is reported, not passed on; a window
// destroyed meanwhile is freed only after the call returns.
void RunGuardedCall(const std::function<void()>& call);

// Shows a modal message box (texts in code page 936, caption final) over
// parent's window, or over the active window when parent is null; gives
// IDOK or IDCANCEL.
int ShowMessageBox(Window* parent, const std::string& text, const std::string& caption,
                   unsigned type);

// --- given by the shared code

// The window thread's request service, started and stopped with the
// toolkit session: on the thread that becomes the window thread. Once
// stopped, pending requests return "not served"; later ones too.
void StartWindowThreadService();
void StopWindowThreadService();

// The application's title as Run decides it.
void PublishAppTitle(const std::string& title);
// A window was made or is gone: the main window's handle is published.
void OnWindowCreated(Window& window);
void OnWindowDestroyed(Window& window);

}  // namespace platform::toolkit::detail
