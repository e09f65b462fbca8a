// Key pre-translation: every key event bound for a toolkit window is turned
// into the classic key and character messages, offered to the focused
// control's attached object and its dialogs, then to the dialog manager.
// Toolkit-internal (Qt-facing).
//
// How it works: an event filter on the application sees each key event
// before its widget. It acts only when the event is bound for the focus
// widget (Qt offers an ignored key event to the parents as well; those
// passes are not new messages) and the widget belongs to a toolkit dialog;
// windows of others (a message box) are left alone. A consumed message eats
// the Qt event.
#pragma once

#include <Qt>

namespace platform::toolkit::detail {

void InstallKeyboardRouter();
void RemoveKeyboardRouter();
// The modifiers of the key event being routed; false when none is.
bool RoutedModifiers(Qt::KeyboardModifiers* modifiers);

// The virtual-key code of a Qt key (0 when it has none) and back.
unsigned VirtualKeyOf(int qtKey);
int QtKeyOf(unsigned virtualKey);

}  // namespace platform::toolkit::detail
