// The terminal window's layout: distances taken once from the window as its
// template made it, and the rules that place every control for a new size.
//
// The receive display fills the top; the status bar runs along the bottom;
// the 27 controls of g_anchorIds keep their distance from the bottom edge
// and their left edge; the send group widens with the window but never
// becomes narrower than in the template, while the send edit narrows with
// it down to nothing; the extension panel docks at the right edge beside
// the receive display while IDC_EXTEND is ticked. Window thread only.
#pragma once

#include <cstdint>

// Where a control sits, measured from the client area's edges.
struct CtrlAnchor {
    std::int32_t x;           // left edge, client coordinates
    std::int32_t fromBottom;  // client bottom minus the control's top edge
    std::int32_t fromRight;   // client right minus the control's left edge
};

// How large a control is, and how much of the client width it leaves.
struct CtrlExtent {
    std::int32_t width;
    std::int32_t height;
    std::int32_t spare;  // client right minus the control's width
};

inline constexpr int kAnchorCount = 27;
// The controls that follow the bottom edge, in the order of m_anchor.
extern const int g_anchorIds[kAnchorCount];
