/*
 * Reports whether Ctrl, Shift or Alt is held. It uses the modifiers of the key event the keyboard
 * router is routing, so a handler sees the state as of that event; otherwise it asks Qt live, or
 * reports none when no application exists.
 */
#include "platform/toolkit/keyboard.h"

#include <QGuiApplication>

#include "platform/toolkit/messages.h"
#include "platform/toolkit/qt/keyboard_router.h"

namespace platform::toolkit {

short GetKeyState(unsigned virtualKey) {
    Qt::KeyboardModifiers modifiers;
    if (!detail::RoutedModifiers(&modifiers))
        modifiers = qApp ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier;
    Qt::KeyboardModifier wanted = Qt::NoModifier;
    if (virtualKey == VK_CONTROL) wanted = Qt::ControlModifier;
    if (virtualKey == VK_SHIFT) wanted = Qt::ShiftModifier;
    if (virtualKey == VK_MENU) wanted = Qt::AltModifier;
    // Negative (-128) only for a held Ctrl, Shift or Alt; any other key, even a held letter,
    // reports 0.
    return (wanted != Qt::NoModifier && (modifiers & wanted)) ? static_cast<short>(-128) : 0;
}

}  // namespace platform::toolkit
