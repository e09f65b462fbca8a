// The receive display's extras in the window, from the display's
// right-click menu: stamps at line starts, logging to a file, and search
// (Ctrl+F, F3, Shift+F3; rx_find.cpp); their
// choices are kept in the extras file with the send suffix (send_extras.h).
// The stamp kind lives in CTerminalDlg::m_stampKind, read by
// TakeReceivedBytes on the window thread; a change applies from the next
// line on, and the lines already shown keep what they show. The log
// (rx_log.h) gets each read's bytes or the display's gain from
// TakeReceivedBytes while it runs unpaused; the message pane names its file.
#pragma once

#include <string>

// The menu commands, in StampKind's order.
inline constexpr int ID_STAMP_FIRST = 0x8120;  // StampKind::None
inline constexpr int ID_STAMP_LAST = 0x8122;   // StampKind::Since

// Logging to a file: start (asks for the file), pause or resume, stop, and
// what is written: the bytes as received, or the display's text with its
// breaks and stamps, as each read adds it.
inline constexpr int ID_LOG_START = 0x8130;
inline constexpr int ID_LOG_PAUSE = 0x8131;  // pauses, or resumes a paused log
inline constexpr int ID_LOG_STOP = 0x8132;
inline constexpr int ID_LOG_BYTES = 0x8133;
inline constexpr int ID_LOG_DISPLAY = 0x8134;

// Search: the find dialog, find next, find previous.
inline constexpr int ID_FIND = 0x8140;
inline constexpr int ID_FIND_NEXT = 0x8141;
inline constexpr int ID_FIND_PREVIOUS = 0x8142;

// Posted by the window to itself for each step of a search.
inline constexpr unsigned WM_SEARCH_STEP = 0x0400 + 631;

// Posted by the log's writer when a write failed.
inline constexpr unsigned WM_LOG_FAILED = 0x0400 + 630;

// The name a log gets when the user takes the one offered: the port, the
// date and the time, "COM3_20261214_153000.log".
std::string AutomaticLogName(const std::string& port);
