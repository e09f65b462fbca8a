// A window handle: the one thing about a window that other threads may hold.
//
// How it works: a handle shares the window's core. When the window is destroyed
// the core is marked gone under its lock, before its window system object is
// deleted, so a message posted after that is dropped and one posted before is
// either delivered or discarded with that object, never delivered to a dead
// window. Messages posted to one window are delivered in the order they were
// posted, on the window thread, through the window's message map.
//
// Threads: every operation here may be called from any thread.
#pragma once

#include <memory>

#include "platform/toolkit/messages.h"

namespace platform::toolkit {

namespace detail {
struct WindowCore;
}

class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

    // True while the window exists.
    bool IsWindow() const;
    explicit operator bool() const { return IsWindow(); }

    // Queues the message for the window thread; false (and nothing queued)
    // when the window is gone.
    bool PostMessage(unsigned message, WParam wParam = 0, LParam lParam = 0) const;

    const std::shared_ptr<detail::WindowCore>& Core() const { return core_; }  // for the toolkit
    friend bool operator==(const WindowHandle& a, const WindowHandle& b) {
        return a.core_ == b.core_;
    }

private:
    std::shared_ptr<detail::WindowCore> core_;
};

inline bool PostMessage(const WindowHandle& window, unsigned message, WParam wParam = 0,
                        LParam lParam = 0) {
    return window.PostMessage(message, wParam, lParam);
}

}  // namespace platform::toolkit
