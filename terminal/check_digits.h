// The digits-only check of an interval edit (the auto-send interval and
// count, the panel's frame gap and loop interval): typed characters are
// refused by the edits themselves, pasted text is caught here.
#pragma once

#include "platform/toolkit/window.h"

// 1 when the control's text holds only the digits '0' to '9' (an empty text
// included). Otherwise selects the whole text, brings the caret into view,
// gives the control the focus and gives 0.
int CheckDigits(platform::toolkit::Window* parent, int id);
