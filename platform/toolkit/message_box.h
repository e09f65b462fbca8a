// Modal message boxes.
//
// MessageBox(text) has one OK button and the application's title.
// MessageBox(parent, text, caption, type) takes MB_OK or MB_OKCANCEL and an
// MB_ICON* value, and gives IDOK or IDCANCEL (closing the box is IDCANCEL,
// or IDOK for a box with one button). An empty caption is the application's
// title. The box is modal over the active window; the window thread goes on
// serving posted messages and requests while it is up. In test mode
// (modal_seam.h) no box is shown: the answer comes from the seam.
// Texts are code page 936. Window thread only.
#pragma once

#include <string>

#include "platform/toolkit/messages.h"

namespace platform::toolkit {

class Window;

int MessageBox(const std::string& text, unsigned type = MB_OK);
int MessageBox(Window* parent, const std::string& text, const std::string& caption,
               unsigned type = MB_OK);

}  // namespace platform::toolkit
