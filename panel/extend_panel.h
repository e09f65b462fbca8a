// The extension panel: one object for the whole run, long before and after
// its window, holding the option values the other rooms read (the frame-gap
// newline and its gap, loop send and its interval) and the loop-send and
// file-send threads while they run.
//
// Threads: m_bLoopSend is polled by the loop-send thread (atomic); the other
// values belong to the window thread. The thread references are written by
// the window thread when a thread starts and by the thread when it ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/worker_thread.h"

class CExtendPanel : public platform::toolkit::Dialog {
public:
    CExtendPanel();
    ~CExtendPanel() override;

    std::atomic<int> m_bLoopSend{0};
    int m_bNewline = 0;
    std::uint32_t m_nFrameGap = 0;
    std::uint32_t m_nLoopInterval = 0;
    std::atomic<platform::toolkit::WorkerThread*> m_pLoopThread{nullptr};
    std::atomic<platform::toolkit::WorkerThread*> m_pFileThread{nullptr};
};

extern CExtendPanel g_extendPanel;
