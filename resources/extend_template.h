// The extension panel's dialog template (IDD_EXTEND): a child dialog docked
// at the right of the terminal window, 147 x 400 units, with the newline and
// loop-send options, the file row and the 25 preset slot rows. Template
// order is the tab order.
#pragma once

#include "platform/toolkit/dialog_template.h"

const platform::toolkit::DialogTemplate& ExtendTemplate();
