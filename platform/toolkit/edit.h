// Edit: a single-line or multi-line edit control.
//
// Notifications, as the classic edit raises them: every user change raises
// EN_UPDATE then EN_CHANGE; a text set by the program (SetWindowText)
// raises both on a single-line edit and neither on a multi-line one;
// ReplaceSel raises both on either. Gaining and losing the keyboard focus
// raise EN_SETFOCUS and EN_KILLFOCUS.
//
// Text and positions are code page 936 bytes. A multi-line edit's lines are
// joined by CR LF, which counts two positions; CR LF, or a lone CR or LF,
// given to it starts a new line. ES_NUMBER refuses typed characters other
// than digits; pasted text is not checked. Window thread only.
#pragma once

#include <string>

#include "platform/toolkit/window.h"

namespace platform::toolkit {

class Edit : public Window {
public:
    // The most characters the user may enter; 0 lifts the limit.
    void LimitText(int maxChars = 0);
    int GetLimitText() const;
    // Selects from start to end; end -1 selects to the end of the text;
    // start -1 removes the selection, leaving the caret where it is.
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::string& text, bool canUndo = false);
    void ScrollCaret();  // brings the caret into view
    int GetLineCount() const;
    void SetReadOnly(bool readOnly = true);
    bool IsMultiLine() const;
};

}  // namespace platform::toolkit
