// The state of the modifier keys, as the key pre-translation sees it.
//
// While a key or character message is being offered or handled, the state
// is that of the key event that made it; otherwise the toolkit asks the
// window system. Window thread only.
#pragma once

namespace platform::toolkit {

// Negative (high bit set) while the key is held: VK_CONTROL, VK_SHIFT or
// VK_MENU; 0 otherwise and for every other key.
short GetKeyState(unsigned virtualKey);

}  // namespace platform::toolkit
