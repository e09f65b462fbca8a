// The edit operations of a text control of the toolkit's own (such as the
// receive display), for Edit and Window to use in place of a Qt edit's.
// Toolkit-internal (Qt-facing).
//
// A widget that is a TextControl answers Edit's and Window's text calls
// itself: Edit and Window try dynamic_cast<TextControl*>(core->widget)
// first. Text and positions are code page 936 bytes, exactly as held: a
// line break is whatever bytes the program gave (CR LF counts two
// positions). Window thread only.
#pragma once

#include <string>

namespace platform::toolkit::detail {

class TextControl {
public:
    virtual ~TextControl() = default;

    virtual int TextLength() const = 0;  // O(1)
    virtual std::string Text() const = 0;
    // Replaces the whole text as the program does: the caret goes to the
    // start, the view to the top, and no notification is raised.
    virtual void SetText(const std::string& text) = 0;
    // Selects from start (the anchor) to end (the caret); end -1 is the end
    // of the text; start -1 removes the selection and leaves the caret.
    // Positions inside a double-byte character fall back to its start.
    // Unless noScroll, the caret is then scrolled into view.
    virtual void SetSel(int start, int end, bool noScroll) = 0;
    virtual void GetSel(int& start, int& end) const = 0;  // start <= end
    // Replaces the selection with text, leaves the caret after it, scrolls
    // it into view and raises EN_UPDATE then EN_CHANGE.
    virtual void ReplaceSel(const std::string& text) = 0;
    virtual void ScrollCaret() = 0;
    // Lines as shown (wrapped) at the present width.
    virtual int LineCount() = 0;
};

}  // namespace platform::toolkit::detail
