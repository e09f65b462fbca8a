// Controls of the toolkit's own (ControlKind::Custom) on Windows, by class
// name. Toolkit-internal to the Windows backend. A control registers the
// system's window class of that name itself (the dialog manager makes the
// window from the template's class name) and, here, how the toolkit treats
// the window: the kind of control it behaves as (a superclass of the
// system's edit is an edit to the toolkit's calls) and its default object.
// Window thread only, before dialogs that use the class are made.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::detail {

struct CustomControlClass {
    ControlKind actsAs = ControlKind::Custom;
    std::function<std::unique_ptr<Window>()> makeObject;  // none: a plain Window
};

void RegisterCustomControl(const std::string& className, CustomControlClass controlClass);
const CustomControlClass* FindCustomControl(const std::string& className);

}  // namespace platform::toolkit::detail
