// Driving toolkit windows from tests as a user would: clicks, keys, typing,
// focus, picking from a drop-down list, waiting for events, screenshots.
// Links as platform_toolkit_testing; no Qt in this header.
//
// Input goes through the same path as real input (the key pre-translation,
// the controls' own handling, focus given by a click), so the notifications
// raised are those a user's action raises. Keys and text go to the control
// that has the keyboard focus. Window thread only (the test's thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/messages.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit::testing {

// A left click in the middle of the control (of a check box: on its box
// and caption); the control takes the focus as by a mouse click.
void Click(Window& dialog, int id);
void Click(Window& control);
// Gives the control the focus as a user click into it would (no selection
// change, unlike Tab).
void Focus(Window& dialog, int id);
// Presses and releases a virtual key (VK_*, 'A'..'Z', '0'..'9') with
// MOD_SHIFT / MOD_CONTROL / MOD_ALT held.
void PressKey(unsigned virtualKey, unsigned modifiers = 0);
// Types text (code page 936) one character at a time; '\n' is Enter.
void TypeText(const std::string& text);
// Types UTF-8 text, for characters code page 936 lacks (file names).
void TypeUtf8Text(const std::string& utf8);
// Opens the drop-down list and picks the entry with the keyboard.
void ChooseComboItem(Window& dialog, int id, int index);

// The tooltip a user resting the mouse on the control sees; empty when
// none shows. The tooltip is hidden again before it returns.
std::string HoverTip(Window& dialog, int id);
// The same for entry index of a drop-down list, with the list dropped and
// the mouse on that entry; the list is closed again before it returns.
std::string HoverComboItemTip(Window& dialog, int id, int index);

// Handles pending events (deleting the windows whose deletion waits).
void ProcessEvents();
// Handles events until predicate holds (true) or timeoutMs passes (false).
bool ProcessEventsUntil(const std::function<bool()>& predicate, int timeoutMs);

// Runs the window thread's event loop for timeoutMs, sleeping while nothing
// happens (as the application's own loop does).
void RunEventLoopFor(int timeoutMs);

// Runs action, then the event loop for a moment, and gives the rectangles
// (client coordinates) of every paint of the window meanwhile: what was
// asked to be repainted.
std::vector<Rect> PaintedWhile(Window& window, const std::function<void()>& action);

// Saves a picture of the window to a PNG file, with the popup menus open
// over it; false when it cannot.
bool GrabWindow(Window& window, const std::string& pngPath);

// Answers the next real (not test-mode) modal message box with IDOK or
// IDCANCEL as soon as it is shown.
void AnswerNextRealBox(int answer);

// Runs step once the next real modal window (a file dialog, a message box)
// is shown and has the focus, as a user who then types into it: keys sent
// by PressKey and TypeText in step go to that window's focused widget. Steps
// queued together run for successive modal windows, in order.
void WhenModalShown(std::function<void()> step);
// Drops the steps no modal window has taken (a test that expected none to
// be shown); a test's steps hold its state, so they must not outlive it.
void ForgetModalSteps();
// The title of the modal window shown now; empty when there is none.
std::string ModalTitle();
// The text of the message box shown now; empty when there is none.
std::string ModalText();
// The entries of the shown file dialog's file-type list, as shown.
std::vector<std::string> ModalFileTypes();
// The captions of the shown modal window's push buttons and the texts of
// its labels, as read (mnemonic marks "&" and "(&S)" left out), in the
// order Qt keeps them; only those shown.
std::vector<std::string> ModalButtonTexts();
std::vector<std::string> ModalLabelTexts();
// Context menus. RightClick opens the control's context menu as the right
// mouse button does (the menu runs until an entry is chosen or it is
// closed, so queue WhenMenuShown steps first). WhenMenuShown runs step once
// the next popup menu is shown (a submenu counts as the next), as a user who
// then acts on it: PressKey and TypeText go to the shown menu while it is
// open. ShownMenuEntries lists its entries as read (access-key marks left
// out; a separator as an empty text); ClickMenuEntry clicks one with the
// mouse.
void RightClick(Window& dialog, int id);
void WhenMenuShown(std::function<void()> step);
struct ShownMenuEntry {
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool submenu = false;
    std::string tip;
};
std::vector<ShownMenuEntry> ShownMenuEntries();
void ClickMenuEntry(const std::string& text);

// The client sizes the window system lets a top-level window take: a size
// asked outside them is brought within. On Windows the smallest and largest
// tracking sizes (a window narrower than its caption's buttons, or larger
// than the screen and its frame, is not made), less the window's frame; with
// Qt the widget's own minimum and maximum, 1 x 1 at least.
struct ClientSizeLimits {
    Size smallest;
    Size largest;
};
ClientSizeLimits SystemClientSizeLimits(Window& window);

// The text on the clipboard (code page 936).
std::string ClipboardText();

}  // namespace platform::toolkit::testing
