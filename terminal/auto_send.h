// Auto-send: the send text sent again at an interval, a set number of times
// or without end.
//
// How it works: a click on the auto-send box starts or stops a run on the
// window thread (CTerminalDlg::OnAutoSend). Each start is a pacing run of
// its own (pacing.h) with a sender thread of its own, AutoSendProc: the
// thread sends through SendData, counts down and ends the run only while
// that run is current, and reaches the controls only through the window
// thread's requests. A stop does not wait for the thread: it ends the run,
// and the thread leaves after its current wait or its current send. The
// window keeps every sender's handle and joins them at teardown, after
// releasing a write they may be blocked in.
#pragma once

#include <cstdint>

namespace platform::toolkit {
class Window;
}
class CTerminalDlg;

// While a send is due but the port is closed, the sender looks at the port
// every kSenderPollMs (an opening port raises nothing it could wait for).
// While no send is due it sleeps until the tick or the end of its run wakes
// it; kSenderIdleWaitMs only bounds that sleep, as a safety net that costs
// one wake-up a second.
inline constexpr std::uint32_t kSenderPollMs = 10;
inline constexpr std::uint32_t kSenderIdleWaitMs = 1000;

// The sender of one auto-send run: sends whenever the tick is set and the
// port is open, for as long as run is current; gives 0.
unsigned AutoSendProc(CTerminalDlg* dlg, std::uint32_t run, std::uint32_t intervalMs);
