/*
 * Keeps one process-wide map from class name to how the toolkit treats windows of that class.
 * Registering a name again replaces its entry, and looking up a name never registered gives null.
 */
#include "platform/toolkit/win32/custom_controls.h"

#include <map>

namespace platform::toolkit::detail {

namespace {

std::map<std::string, CustomControlClass>& Registry() {
    static std::map<std::string, CustomControlClass> registry;
    return registry;
}

}  // namespace

void RegisterCustomControl(const std::string& className, CustomControlClass controlClass) {
    Registry()[className] = std::move(controlClass);
}

const CustomControlClass* FindCustomControl(const std::string& className) {
    const auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : &found->second;
}

}  // namespace platform::toolkit::detail
