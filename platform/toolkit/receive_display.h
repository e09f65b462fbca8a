// The receive display: a read-only-to-the-user text control of the toolkit's
// own for very large, ever-growing text (hundreds of MB), made from a dialog
// template's Custom control of class kReceiveDisplayClass.
//
// It holds the code page 936 bytes it is given exactly (GetWindowText gives
// them back unchanged), appends at the end in time proportional to the new
// bytes, wraps lines at blanks, and lets the user select, scroll, copy and
// select all, but never changes its text from the keyboard or mouse. Its
// default object is an Edit: SetSel, GetSel, ReplaceSel, ScrollCaret,
// GetWindowText(Length), SetWindowText work as on a multi-line edit, and
// focus changes raise EN_SETFOCUS / EN_KILLFOCUS.
//
// Register the class once on the window thread (after the toolkit session
// starts, before a dialog that uses it is created).
#pragma once

namespace platform::toolkit {

inline constexpr const char* kReceiveDisplayClass = "ReceiveEdit";

void RegisterReceiveDisplayClass();

}  // namespace platform::toolkit
