/*
 * Filters the receive display's keyboard messages. While Delete is held, every message is
 * swallowed. Ctrl+A selects all and Ctrl+C passes through, but every other typed character is
 * dropped. Other messages go to the base display.
 */
#include "terminal/receive_edit.h"

#include "platform/toolkit/keyboard.h"

using namespace platform::toolkit;

bool CReceiveEdit::PreTranslateMessage(const Msg& msg) {
    // While Delete is held, nothing reaches the display.
    if (GetKeyState(VK_DELETE) < 0) return true;
    if (msg.message == WM_CHAR) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        // Ctrl+A arrives as character 1. The selection 0 to -1 takes the whole text, and the caret
        // is then scrolled into view.
        if (ctrl && msg.wParam == 1) {
            SetSel(0, -1);
            ScrollCaret();
            return true;
        }
        if (ctrl && msg.wParam == 3) return ReceiveDisplay::PreTranslateMessage(msg);
        return true;
    }
    return ReceiveDisplay::PreTranslateMessage(msg);
}
