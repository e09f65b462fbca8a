// The extension panel's dialog template (IDD_EXTEND): a child dialog docked
// at the right of the terminal window.
#pragma once

#include "platform/toolkit/dialog_template.h"

const platform::toolkit::DialogTemplate& ExtendTemplate();
