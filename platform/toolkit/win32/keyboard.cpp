#include "platform/toolkit/win32/windows_toolkit.h"

#include "platform/toolkit/keyboard.h"

namespace platform::toolkit {

short GetKeyState(unsigned virtualKey) {
    // The system's key state is already the one of the message being
    // handled, as the contract asks.
    const bool modifier = virtualKey == VK_CONTROL || virtualKey == VK_SHIFT ||
                          virtualKey == VK_MENU;
    return (modifier && ::GetKeyState(static_cast<int>(virtualKey)) < 0) ? static_cast<short>(-128)
                                                                         : 0;
}

}  // namespace platform::toolkit
