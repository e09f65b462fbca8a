// What a window's core holds in every backend besides the system's window:
// its kind, id and style, its place among the toolkit's windows, and the
// objects that stand for it. Each backend's WindowCore derives from it and
// adds its window (a widget, a window handle); the shared code reaches the
// identity of a core through IdentityOf, which the backend gives, because
// it cannot see the backend's type. Toolkit-internal; window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/dialog_template.h"

namespace platform::toolkit {
class Dialog;
class Window;
}  // namespace platform::toolkit

namespace platform::toolkit::detail {

struct WindowCore;

enum class CoreType { Dialog, Control, StatusBar };

struct WindowIdentity {
    WindowIdentity();
    ~WindowIdentity();
    WindowIdentity(const WindowIdentity&) = delete;
    WindowIdentity& operator=(const WindowIdentity&) = delete;

    CoreType type = CoreType::Control;
    ControlKind kind = ControlKind::StaticText;
    int id = 0;
    std::uint32_t style = 0;
    Dialog* dialog = nullptr;    // CoreType::Dialog: its object
    Window* attached = nullptr;  // a member attached by DDX_Control
    std::unique_ptr<Window> defaultObject;
    WindowCore* parent = nullptr;
    std::vector<std::shared_ptr<WindowCore>> children;  // in creation order
    MenuExtras menuExtras;  // the program's entries in its right-click menu

    // The object that stands for this window: attached member, dialog or
    // default object.
    Window* Object() const;
};

// Given by the backend: the identity part of its core.
WindowIdentity& IdentityOf(WindowCore& core);

}  // namespace platform::toolkit::detail
