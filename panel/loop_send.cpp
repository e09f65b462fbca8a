// Loop send: start and stop on the window thread, the sender thread's loop,
// the slot pick served by the window thread, the all-empty stop, and the
// senders' end at teardown.
#include "panel/loop_send.h"

#include <algorithm>

#include "panel/extend_panel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/window_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/auto_send.h"
#include "terminal/check_digits.h"
#include "terminal/globals.h"
#include "terminal/pacing.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

std::atomic<std::uint8_t> g_nLoopSlot{0};

namespace {

void SetBox(Window& dialog, int id, bool checked) {
    if (auto* box = dynamic_cast<Button*>(dialog.GetDlgItem(id)))
        box->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

void EnableItem(Window& dialog, int id, bool enable) {
    if (Window* control = dialog.GetDlgItem(id)) control->EnableWindow(enable);
}

bool IsChecked(const Window& dialog, int id) {
    const auto* box = dynamic_cast<const Button*>(dialog.GetDlgItem(id));
    return box && box->GetCheck() == BST_CHECKED;
}

// Loop send has ended: what it locked is usable again, and the count edit
// no longer shows the endless-count text of the auto-send it stopped.
void RestoreAfterLoopSend(CExtendPanel& panel) {
    if (CTerminalDlg* dlg = g_pMainDlg) {
        EnableItem(*dlg, IDC_AUTO_SEND, true);
        EnableItem(*dlg, IDC_HEX_SEND, true);
        dlg->m_editInterval.EnableWindow(true);
        dlg->m_editCount.EnableWindow(true);
        if (dlg->m_nAutoCount == 0) dlg->SetDlgItemInt(IDC_AUTO_COUNT, 0);
    }
    EnableItem(panel, IDC_LOOP_INTERVAL, true);
    g_statusBar.SetText(kMessagePane, IdleMessage());
}

// The first non-empty slot at or after from, in circular order; -1 when
// all are empty. On the window thread.
int NextFilledSlot(const CExtendPanel& panel, int from) {
    for (int step = 0; step < kSlotCount; ++step) {
        const int n = (from + step) % kSlotCount;
        if (!panel.GetDlgItemText(IDC_SLOT_TEXT[n]).empty()) return n;
    }
    return -1;
}

enum class Tick { Sent, NotSent, AllEmpty };

// One tick's send. The pick, the mode, the box and the send edit are set in
// the same window-thread request in which SendData takes the text, so no
// click in between can put the old HEX box back before the text goes out.
Tick SendNextSlot(CExtendPanel& panel, CTerminalDlg& dlg, std::uint32_t run) {
    bool allEmpty = false;
    const bool sent = dlg.SendData([&] {
        if (!panel.LoopSendRunIsOwn(run)) return false;
        const int n = NextFilledSlot(panel, g_nLoopSlot);
        if (n < 0) {
            allEmpty = true;
            return false;
        }
        const bool hex = IsChecked(panel, IDC_SLOT_HEX[n]);
        dlg.m_bHexSend = hex ? 1 : 0;
        SetBox(dlg, IDC_HEX_SEND, hex);
        // The send edit's text only: the texts it keeps for each mode stay.
        dlg.m_editSend.SetWindowText(panel.GetDlgItemText(IDC_SLOT_TEXT[n]));
        g_nLoopSlot = static_cast<std::uint8_t>((n + 1) % kSlotCount);
        return true;
    });
    if (sent) return Tick::Sent;
    return allEmpty ? Tick::AllEmpty : Tick::NotSent;
}

// Every slot is empty: the message, then loop send switches itself off
// (the box clears without a click). A run that is over meanwhile is not
// touched.
void StopForEmptySlots(CExtendPanel& panel, std::uint32_t run) {
    RunOnWindowThread([&] {
        if (!panel.LoopSendRunIsOwn(run)) return;
        MessageBox("没有可发送的数据!");
        if (!panel.LoopSendRunIsOwn(run)) return;
        g_nLoopSlot = 0;
        panel.m_bLoopSend = 0;
        EndPacingRun(run);
        SetBox(panel, IDC_LOOP_SEND, false);
        RestoreAfterLoopSend(panel);
    });
}

}  // namespace

std::uint32_t LoopIntervalFloor() { return std::max<std::uint32_t>(10, g_nTimerRes); }

unsigned LoopSendProc(CExtendPanel* panel, std::uint32_t run, std::uint32_t intervalMs,
                      ThreadHandle earlier) {
    // The sender of the run before may still be inside its write; it sends
    // nothing more, and this one starts once it has returned.
    earlier.Wait();
    const auto runIsOwn = [panel, run] { return panel->LoopSendRunIsOwn(run); };
    while (runIsOwn()) {
        if (g_bTick == 0) {
            WaitForTick(run, kSenderIdleWaitMs);  // the tick or a stop wakes it
        } else if (!g_comPort.IsOpen() || g_pMainDlg == nullptr) {
            PauseSender(run, kSenderPollMs);  // the due send waits for the port
        } else {
            const Tick tick = SendNextSlot(*panel, *g_pMainDlg, run);
            if (tick == Tick::AllEmpty) {
                StopForEmptySlots(*panel, run);
                break;
            }
            if (tick == Tick::Sent)
                RearmPacing(run, intervalMs);
            else
                PauseSender(run, kSenderPollMs);  // closed meanwhile: the tick stays
        }
    }
    // A run that ends here leaves no timer behind; one that is no longer
    // current is not touched.
    EndPacingRun(run);
    return 0;
}

bool CExtendPanel::LoopSendRunIsOwn(std::uint32_t run) const {
    return m_bLoopSend == 1 && IsPacingRun(run);
}

void CExtendPanel::OnLoopSend() {
    UpdateData(true);
    m_loopThreads.Reap();
    if (m_bLoopSend == 1)
        StartLoopSend();
    else
        StopLoopSend();
}

void CExtendPanel::StartLoopSend() {
    if (!CheckDigits(this, IDC_LOOP_INTERVAL)) return RefuseLoopSend("间隔时间须为一正整数");
    // Digits only, so never negative; a number beyond the int range reads 0.
    m_nLoopInterval = static_cast<std::uint32_t>(GetDlgItemInt(IDC_LOOP_INTERVAL));
    const std::uint32_t floor = LoopIntervalFloor();
    if (m_nLoopInterval < floor) {
        m_nLoopInterval = floor;
        SetDlgItemInt(IDC_LOOP_INTERVAL, static_cast<int>(floor));
    }
    CTerminalDlg* dlg = g_pMainDlg;
    // Auto-send stops: the new run takes the pacing from it (its timer goes),
    // and its sender, no longer current, ends at its next look.
    const std::uint32_t run = BeginPacingRun();
    if (dlg) {
        dlg->m_bAutoSend = 0;
        SetBox(*dlg, IDC_AUTO_SEND, false);
    }
    g_statusBar.SetText(kMessagePane, IdleMessage());

    const std::uint32_t interval = m_nLoopInterval;
    const ThreadHandle earlier = m_lastLoopThread;
    WorkerThread* thread = BeginThread([this, run, interval, earlier] {
        return LoopSendProc(this, run, interval, earlier);
    });
    if (thread == nullptr) {
        EndPacingRun(run);
        // The auto-send stopped above stays stopped, but nothing stays locked.
        RestoreAfterLoopSend(*this);
        return RefuseLoopSend("循环发送线程建立失败!");
    }
    m_nLoopRun = run;
    m_lastLoopThread = thread->GetHandle();
    m_loopThreads.Add(m_lastLoopThread);
    g_nLoopSlot = 0;
    RaiseTick();  // the first slot goes out at once
    ArmPacingTimer(run, interval);
    if (dlg) {
        EnableItem(*dlg, IDC_AUTO_SEND, false);
        EnableItem(*dlg, IDC_HEX_SEND, false);
    }
    EnableItem(*this, IDC_LOOP_INTERVAL, false);
    thread->ResumeThread();
    g_statusBar.SetText(kMessagePane, "循环发送中...");
}

void CExtendPanel::RefuseLoopSend(const char* message) {
    MessageBox(message);
    m_bLoopSend = 0;
    UpdateData(false);
}

void CExtendPanel::StopLoopSend() {
    EndPacingRun(m_nLoopRun);
    RestoreAfterLoopSend(*this);
    g_nLoopSlot = 0;
}

// Teardown: the window thread no longer serves requests (they return at
// once), so a sender can only be held by a port write, which is released
// until every sender has returned.
void CExtendPanel::EndLoopSendThreads() {
    m_bLoopSend = 0;
    EndPacingRun(m_nLoopRun);
    m_loopThreads.JoinAll([] { g_comPort.AbortWrite(); });
    m_lastLoopThread = ThreadHandle();
    g_nLoopSlot = 0;
}
