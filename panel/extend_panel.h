// The extension panel: one object for the whole run, long before and after
// its window, holding the option values the other rooms read (the frame-gap
// newline and its gap, loop send and its interval) and the loop-send and
// file-send threads while they run.
//
// Its window (IDD_EXTEND) is made hidden as a child of the terminal window
// during the terminal window's start-up and docked at its right edge while
// 扩展 is ticked. It holds the 25 preset slots: a HEX box, an edit and a send
// button each, the slot's only storage. A slot's send button puts the slot
// text into the terminal window's send edit, sets the terminal window's HEX
// send mode to the slot's, and sends. Enter and Esc do nothing in the panel.
//
// Threads: m_bLoopSend is polled by the loop-send thread (atomic); the other
// values and every handler belong to the window thread. The window thread
// keeps the handle of every loop-send thread it starts and joins them at
// teardown (EndLoopSendThreads); the file-send reference is set by the
// window thread when its thread starts, and cleared on the window thread by
// the sender's last request, in the same step that enables 发送文件.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/file.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/worker_thread.h"
#include "resources/resource.h"

class CTerminalDlg;

class CExtendPanel : public platform::toolkit::Dialog {
public:
    CExtendPanel();
    ~CExtendPanel() override;

    bool PreTranslateMessage(const platform::toolkit::Msg& msg) override;

    // The preset slots and the newline option (preset_slots.cpp).
    void OnSlotSend();
    void OnSlotTextChange();
    void OnSlotHex();
    void OnNewline();
    // Loop send (loop_send.cpp).
    void OnLoopSend();
    // From any thread: run is the current loop-send run and loop send is on.
    bool LoopSendRunIsOwn(std::uint32_t run) const;
    // The teardown's: ends the loop-send run and joins its threads.
    void EndLoopSendThreads();
    // File send (file_send.cpp).
    void OnChooseFile();
    void OnSendFile();
    // Teardown: ends a file send and joins its thread (window thread).
    void EndFileSend();

    std::atomic<int> m_bLoopSend{0};
    int m_bNewline = 0;
    std::uint32_t m_nFrameGap = 0;
    std::uint32_t m_nLoopInterval = 0;
    // Every loop-send thread started and not yet joined (a stopped run's
    // thread may still be finishing its write), and the pacing run of the
    // last start.
    platform::toolkit::WorkerThreads m_loopThreads;
    std::uint32_t m_nLoopRun = 0;
    platform::toolkit::ThreadHandle m_lastLoopThread;
    std::atomic<platform::toolkit::WorkerThread*> m_pFileThread{nullptr};

    // File send: the path the dialog chose, as shown and as the file system
    // spells it; the senders' handles; the teardown's stop word.
    std::string m_strChosenPath;
    platform::NativePath m_chosenNativePath;
    platform::toolkit::WorkerThreads m_fileThreads;
    std::atomic<bool> m_bFileSendStop{false};
    // Tests: runs on the window thread with each message-pane text the file
    // sender sets.
    std::function<void(const std::string&)> m_onFileSendPane;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::toolkit::DataExchange& dx) override;
    const platform::toolkit::MessageMap* GetMessageMap() const override;

private:
    void StartLoopSend();
    void RefuseLoopSend(const char* message);
    void StopLoopSend();
    // The slot (0 to 24) whose control of the kind of ids holds the
    // keyboard focus; -1 when the focus is on none of them.
    int FocusedSlot(const int (&ids)[kSlotCount]) const;
};

extern CExtendPanel g_extendPanel;
// The terminal window, set when the panel's window initialises.
extern CTerminalDlg* g_pMainDlg;
