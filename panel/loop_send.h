// Loop send: the non-empty preset slots sent in turn, one per tick, at the
// loop interval.
//
// How it works: a click on 循环发送以下数据 starts or stops a run on the window
// thread (CExtendPanel::OnLoopSend). A start stops auto-send and takes the
// pacing over (a pacing run of its own, pacing.h) with a sender thread of
// its own, LoopSendProc. On each tick the sender asks the window thread, in
// one request, to pick the next non-empty slot from g_nLoopSlot on, set the
// terminal window's HEX-send mode and box to the slot's, put the slot's text
// into the send edit and take it for the write; the write itself blocks only
// the sender. All slots empty: the sender shows "没有可发送的数据!" and
// switches loop send off.
//
// A start while an earlier run's sender is still inside a long write ends
// that run first: the old sender can send nothing more (its run is over,
// which the window thread asks just before taking a text), and the new
// sender waits for the old one to return before its first send. The window
// keeps every sender's handle and joins them at teardown, after releasing a
// write they may be blocked in.
//
// Threads: g_nLoopSlot is written by the window thread only (in the
// sender's requests and by start and stop); LoopSendProc on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/toolkit/worker_thread.h"

class CExtendPanel;

// Index (0 to 24) of the next slot to try; 0 after every start and stop.
extern std::atomic<std::uint8_t> g_nLoopSlot;

// The loop interval's floor: max(10, the timer resolution).
std::uint32_t LoopIntervalFloor();

// The sender of one loop-send run: waits for earlier, the sender started
// before it, to return, then sends one slot whenever the tick is set and the port is open,
// for as long as run is current; gives 0.
unsigned LoopSendProc(CExtendPanel* panel, std::uint32_t run, std::uint32_t intervalMs,
                      platform::toolkit::ThreadHandle earlier);
