// The window thread's request service, started and stopped with the
// toolkit session. Toolkit-internal.
#pragma once

namespace platform::toolkit::detail {

// On the thread that becomes the window thread.
void StartWindowThreadService();
// Pending requests return "not served"; later ones too.
void StopWindowThreadService();

}  // namespace platform::toolkit::detail
