// The send suffix in the window: the send edit's right-click menu that
// chooses the line ending and the checksum, the status pane that shows them
// while either is set, and the extras file that keeps them.
//
// The menu commands are ids of this room (beyond the templates' ids). The
// suffix lives in CTerminalDlg::m_sendSuffix, read by SendData on the window
// thread when it takes the text; choosing from the menu changes it there
// too, so a send never sees half a change.
#pragma once

#include <string>

// The menu commands: a line ending, then a checksum, in their enums' order.
inline constexpr int ID_SUFFIX_ENDING_FIRST = 0x8100;  // LineEnding::None
inline constexpr int ID_SUFFIX_ENDING_LAST = 0x8103;   // LineEnding::CrLf
inline constexpr int ID_SUFFIX_CHECKSUM_FIRST = 0x8110;  // Checksum::None
inline constexpr int ID_SUFFIX_CHECKSUM_LAST = 0x8114;   // Checksum::Sum8

// The status bar's pane after the design's four, shown only while a suffix
// is set; and its width in pixels.
inline constexpr int kSuffixPane = 4;
inline constexpr int kSuffixPaneWidth = 120;
