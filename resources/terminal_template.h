// The terminal window's dialog template and the application's icons.
#pragma once

#include <string_view>

#include "platform/toolkit/dialog_template.h"

// IDD_TERMINAL: the terminal window, its 30 controls in tab order.
const platform::toolkit::DialogTemplate& TerminalTemplate();

// The PNG bytes of an icon by its IDI_ identifier; empty when unknown.
std::string_view IconImage(int iconId);
