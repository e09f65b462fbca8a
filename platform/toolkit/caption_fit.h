// Whether a control shows its caption whole: the caption's size in the
// control's font against the room the control gives it, as drawn now (a
// check box's caption starts after its box, a push button's inside its
// frame, a group box's title after its indent). Controls without a caption
// (edits, lists, icons) need nothing. Window thread only.
#pragma once

#include "platform/toolkit/geometry.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

struct CaptionFit {
    Size needed;  // the caption on one line
    Size room;
    bool Fits() const {
        const bool none = needed.cx == 0 && needed.cy == 0;
        return none || (needed.cx <= room.cx && needed.cy <= room.cy);
    }
};

CaptionFit MeasureCaption(const Window& control);

}  // namespace platform::toolkit
