// Controls of the toolkit's own (ControlKind::Custom), by class name.
// Toolkit-internal (Qt-facing): a control such as the receive display
// registers its class here; a template names the class in className.
//
// The factory makes the widget as a child of parent for the template entry;
// it may keep the core (weakly) to raise notifications with Notify. The
// object factory makes the control's default object (the typed wrapper that
// GetDlgItem gives); without one it is a plain Window. Registration belongs
// to the window thread, before dialogs that use the class are made.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::detail {

struct CustomControlClass {
    std::function<QWidget*(QWidget* parent, const ControlTemplate& control,
                           const std::shared_ptr<WindowCore>& core)>
        makeWidget;
    std::function<std::unique_ptr<Window>()> makeObject;
};

void RegisterCustomControl(const std::string& className, CustomControlClass controlClass);
const CustomControlClass* FindCustomControl(const std::string& className);

}  // namespace platform::toolkit::detail
