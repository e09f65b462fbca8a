// Line control in the window: the port group's right-click menu (the port
// list and the open button) that raises and drops DTR and RTS, sends a
// reset pulse or a break and chooses the lines' state at open and the flow
// control; the status pane that shows the modem lines and the flow control
// while the user wants it; and the extras file's [Line] section.
//
// The states at open and the flow control live in g_comPort (m_bDtrAtOpen,
// m_bRtsAtOpen, m_nFlowControl); the rest in CTerminalDlg::m_lineChoices.
// Window thread.
#pragma once

#include <string>

#include "platform/devices/device_map.h"

// The menu commands (beyond the templates' ids and the send suffix's).
inline constexpr int ID_LINE_DTR = 0x8200;
inline constexpr int ID_LINE_RTS = 0x8201;
inline constexpr int ID_LINE_PULSE = 0x8202;
inline constexpr int ID_LINE_BREAK = 0x8203;
inline constexpr int ID_LINE_DTR_AT_OPEN = 0x8204;
inline constexpr int ID_LINE_RTS_AT_OPEN = 0x8205;
inline constexpr int ID_LINE_SHOW = 0x8206;
inline constexpr int ID_LINE_REOPEN = 0x8207;
inline constexpr int ID_LINE_PULSE_LINES_FIRST = 0x8210;  // DTR, RTS, both
inline constexpr int ID_LINE_PULSE_MS_FIRST = 0x8220;     // kPulseLengths
inline constexpr int ID_LINE_BREAK_MS_FIRST = 0x8230;     // kBreakLengths
inline constexpr int ID_LINE_FLOW_FIRST = 0x8240;         // none, RTS/CTS, XON/XOFF
inline constexpr int ID_LINE_LAST = 0x824F;

// The lengths the menu offers, in milliseconds.
inline constexpr int kPulseLengths[] = {10, 20, 50, 100, 200, 500, 1000};
inline constexpr int kBreakLengths[] = {100, 250, 500, 1000, 2000};

// Width of the modem-line pane in pixels; it stands after the design's four
// panes and after the send suffix's pane when that is shown.
inline constexpr int kLinesPaneWidth = 230;

struct LineChoices {
    unsigned pulseLines = 1;  // kLineDtr, kLineRts or both
    int pulseMs = 100;
    int breakMs = 250;
    bool showLines = false;
    bool reopenOnReturn = false;
};

// Whether the device now listed is the one that was lost (reopen.cpp): the
// same port name, and a USB device with the same serial number and place
// on the bus, anything else the same node. A device that comes back under
// another number is not taken for it. Pure.
bool IsSameDevice(const platform::PortEntry& lost, const platform::PortEntry& now);

// The pane's text: the four input lines (● raised, ○ dropped) or that they
// are unknown (closed port, a driver that cannot tell), then the flow
// control (0 none, 1 RTS/CTS, 2 XON/XOFF). Pure.
std::string LinesPaneText(int modemLines, int flowControl);
