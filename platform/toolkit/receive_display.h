// The receive display: a read-only-to-the-user text control of the toolkit's
// own for very large, ever-growing text (gigabytes), made from a dialog
// template's Custom control of class kReceiveDisplayClass.
//
// It appends at the end in time proportional to the new bytes, wraps lines
// at blanks, and lets the user select, scroll, copy and select all, but
// never changes its text from the keyboard or mouse. Its default object is
// an Edit: SetSel, GetSel, ReplaceSel, ScrollCaret, GetWindowText(Length),
// SetWindowText work as on a multi-line edit, and focus changes raise
// EN_SETFOCUS / EN_KILLFOCUS. A member object of class ReceiveDisplay
// (DDX_Control) adds 64-bit positions and shown content.
//
// Where its text comes from:
// - Bytes the program hands over (SetWindowText, ReplaceSel): the display
//   keeps them exactly (GetWindowText gives them back unchanged).
// - A DisplayContent the program keeps (ShowContent): the display keeps
//   none of its bytes and reads them when it lays out, paints, copies or
//   saves; ContentAppended says the content has grown at its end. This is
//   how a program shows gigabytes that it already holds without a second
//   copy.
//
// Positions are 64-bit byte offsets (TextPos). The Edit calls keep their
// meaning where an int can say it: SetSel with -1 still means the end, but
// GetWindowTextLength and GetSel report at most INT_MAX, so a program whose
// text can pass 2 GiB uses ReceiveDisplay's calls. Nothing is ever clamped,
// cut or overwritten inside the display.
//
// How the receive side keeps its bytes (the terminal's RxStore builds on
// this contract):
// - Each received byte is kept once, in fixed chunks. Both views and the
//   display are produced from those bytes and from sparse records of the
//   receive path's decisions, at the moment they are painted, copied or
//   saved: the lead bytes it held and then joined or dropped (only dropped
//   ones need a record: the text view is the received bytes, zero bytes
//   shown as blanks, less the dropped ones and a lead still held), where a
//   frame-gap break went, and which view the display took since the last
//   clear or switch (normally one run of one view; a run per change).
// - The HEX view is fixed-width, so its position p is byte p / 3, digit or
//   blank p % 3. A text view position maps to its byte by counting the
//   dropped bytes before it (a binary search), a display position to a view
//   position by counting the breaks before it (another one).
// - The display reads its content through a small cache of 4 KiB blocks
//   (the layout and painting look at a few places at a time: the end, the
//   visible lines, a line being wrapped), so it holds a fixed amount
//   whatever the content's size; its layout index is 40 bytes per 32 KiB.
// - Painting caches what text costs once per character: its width, its
//   glyph and the font that has it (the fallback a font needs for Chinese,
//   control pictures and replacement characters), and draws runs of glyphs
//   without shaping, so any bytes cost about what ASCII costs.
//
// Register the class once on the window thread (after the toolkit session
// starts, before a dialog that uses it is created). Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/toolkit/edit.h"

namespace platform::toolkit {

inline constexpr const char* kReceiveDisplayClass = "ReceiveEdit";

void RegisterReceiveDisplayClass();

using TextPos = std::int64_t;

// Text that a program keeps and a receive display shows. It may only grow
// at its end between the display's ShowContent and its next ShowContent;
// each growth is announced with ContentAppended. Called on the window
// thread only.
class DisplayContent {
public:
    virtual ~DisplayContent() = default;
    virtual TextPos Size() const = 0;
    // Copies the bytes [pos, pos + n) to out; 0 <= pos, pos + n <= Size().
    virtual void Read(TextPos pos, char* out, std::size_t n) const = 0;
};

// The receive display's object with 64-bit positions. On any other control
// the calls fall back to Edit's.
class ReceiveDisplay : public Edit {
public:
    TextPos GetTextLength() const;
    // As SetSel: end -1 is the end of the text; start -1 removes the
    // selection and leaves the caret.
    void SetSelection(TextPos start, TextPos end, bool noScroll = false);
    void GetSelection(TextPos& start, TextPos& end) const;  // start <= end
    // The bytes [from, to) of the text (clipped to it).
    std::string GetTextRange(TextPos from, TextPos to) const;

    // Shows content in place of the text, as SetWindowText does: the caret
    // goes to the start, the view to the top, no notification is raised.
    // A later SetWindowText or ReplaceSel takes the text back into the
    // display's own keeping.
    void ShowContent(std::shared_ptr<const DisplayContent> content);
    // The shown content has grown at its end: as ReplaceSel of the new
    // bytes with the caret at the end, the caret goes after them and is
    // scrolled into view, and EN_UPDATE then EN_CHANGE are raised.
    void ContentAppended();
};

}  // namespace platform::toolkit
