// StatusBar: a bar of text panes along the bottom of its parent dialog.
//
// Create makes it a child of a dialog, as wide as the dialog's client area
// and placed at its bottom; after that it is moved like any window (it does
// not follow the parent by itself). Panes are set by their right edges in
// pixels; -1 runs a pane to the end of the bar.
//
// Threads: SetText may be called from any thread once Create has returned:
// the text is copied at once and set on the window thread without the
// caller waiting (on the window thread it is set before SetText returns).
// A pane shows the text of the latest call: a text queued by a worker that
// arrives after a later call's text is dropped. A text for a bar that is
// gone is dropped. Every
// other operation is for the window thread.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/window.h"

namespace platform::toolkit {

class StatusBar : public Window {
public:
    bool Create(Window* parent, int id = 0);
    bool SetParts(const std::vector<int>& rightEdges);
    int GetParts() const;
    void SetText(int pane, const std::string& text);  // code page 936
    std::string GetText(int pane) const;
    int GetHeight() const;  // the bar's height in pixels
};

}  // namespace platform::toolkit
