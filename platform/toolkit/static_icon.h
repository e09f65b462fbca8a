// StaticIcon: a static control that shows an icon, centred in its
// rectangle at the icon's own size. Window thread only.
#pragma once

#include "platform/toolkit/icon.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

class StaticIcon : public Window {
public:
    Icon SetIcon(const Icon& icon);  // returns the icon shown before
    Icon GetIcon() const;
};

}  // namespace platform::toolkit
