// The application's global objects, built in this order before the
// application runs and destroyed in the reverse order after it: the line
// tables (constant), theApp, g_statusBar, g_extendPanel, g_comPort and the
// receive buffer. The port object so closes its port and waits for its
// watcher after the window has gone and before the bar goes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolkit/status_bar.h"

class CTerminalApp;

extern CTerminalApp theApp;
extern platform::toolkit::StatusBar g_statusBar;

// The status bar's panes.
inline constexpr int kPortPane = 0;
inline constexpr int kLinePane = 1;
inline constexpr int kCounterPane = 2;
inline constexpr int kMessagePane = 3;
inline constexpr const char* kIdleText = "Telvarindo v1.2";
// What the message pane shows when nothing else has news: kIdleText, or
// while a log runs, the log's file (receive_extras.h). Window thread.
const std::string& IdleMessage();
void SetIdleMessage(std::string text);  // empty: kIdleText again
// The port pane while no port is named: none was listed at start-up.
inline constexpr const char* kNoPortPaneText = " 未发现串口";

// " Rx:m  Tx:t" from the port object's counters.
std::string CounterPaneText();

// The receive buffer: 4096 bytes a read and a terminating zero.
inline constexpr std::uint32_t kRxBufferSize = 4097;
extern std::uint8_t* g_pRxBuffer;
void FreeRxBuffer();

// GCC's init_priority fixes the order of the globals across files.
#define TELVARINDO_INIT_ORDER(n) __attribute__((init_priority(1000 + (n))))
