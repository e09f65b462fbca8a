// Auto-send: start and stop on the window thread, the sender thread's loop,
// the end of a run, and the senders' end at teardown.
#include "terminal/auto_send.h"

#include "platform/toolkit/button.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/window_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/check_digits.h"
#include "terminal/globals.h"
#include "terminal/pacing.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

unsigned AutoSendProc(CTerminalDlg* dlg, std::uint32_t run, std::uint32_t intervalMs) {
    const auto runIsOwn = [dlg, run] { return dlg->AutoSendRunIsOwn(run); };
    while (runIsOwn()) {
        if (g_bTick == 0) {
            WaitForTick(run, kSenderIdleWaitMs);  // the tick or a stop wakes it
        } else if (!g_comPort.IsOpen()) {
            PauseSender(run, kSenderPollMs);  // the due send waits for the port
        } else if (!dlg->SendData(runIsOwn)) {
            // SendData asked runIsOwn again on the window thread just before
            // it would take the text: a stopped run sends nothing more, and
            // a port closed meanwhile keeps the tick for later.
            PauseSender(run, kSenderPollMs);
        } else {
            if (!dlg->CountAutoSend(run)) break;
            RearmPacing(run, intervalMs);
        }
    }
    // A run that ends here (rather than by a stop, which ends it itself)
    // leaves no timer behind; a run that is no longer current is not touched.
    EndPacingRun(run);
    return 0;
}

bool CTerminalDlg::AutoSendRunIsOwn(std::uint32_t run) const {
    return m_bAutoSend == 1 && IsPacingRun(run);
}

void CTerminalDlg::OnAutoSend() {
    UpdateData(true);
    m_autoThreads.Reap();
    if (m_bAutoSend == 1)
        StartAutoSend();
    else
        StopAutoSend();
}

void CTerminalDlg::StartAutoSend() {
    if (!CheckDigits(this, IDC_AUTO_INTERVAL)) return RefuseAutoSend("间隔时间须为一正整数");
    if (!CheckDigits(this, IDC_AUTO_COUNT))
        return RefuseAutoSend("发送次数须为一正整数,不限次数输入0");
    // Digits only, so a number is never negative; one beyond the int range reads 0.
    m_nAutoInterval = GetDlgItemInt(IDC_AUTO_INTERVAL);
    m_nAutoCount = GetDlgItemInt(IDC_AUTO_COUNT);
    if (static_cast<std::uint32_t>(m_nAutoInterval) < g_nTimerRes) {
        m_nAutoInterval = static_cast<int>(g_nTimerRes.load());
        SetDlgItemInt(IDC_AUTO_INTERVAL, m_nAutoInterval);
    }
    if (m_nAutoCount == 0) SetDlgItemText(IDC_AUTO_COUNT, "不限");

    const std::uint32_t run = BeginPacingRun();
    const auto interval = static_cast<std::uint32_t>(m_nAutoInterval);
    WorkerThread* thread =
        BeginThread([this, run, interval] { return AutoSendProc(this, run, interval); });
    if (thread == nullptr) {
        EndPacingRun(run);
        // The count edit must not keep "不限": its next check would refuse it.
        if (m_nAutoCount == 0) SetDlgItemInt(IDC_AUTO_COUNT, 0);
        return RefuseAutoSend("自动发送线程建立失败!");
    }
    m_nAutoRun = run;
    m_autoThreads.Add(thread->GetHandle());
    m_editInterval.EnableWindow(false);
    m_editCount.EnableWindow(false);
    RaiseTick();  // the first send goes out at once
    thread->ResumeThread();
    g_statusBar.SetText(kMessagePane, "自动发送中...");
    UpdateData(false);
}

void CTerminalDlg::RefuseAutoSend(const char* message) {
    MessageBox(message);
    m_bAutoSend = 0;
    UpdateData(false);
}

void CTerminalDlg::StopAutoSend() {
    EndPacingRun(m_nAutoRun);
    if (m_nAutoCount == 0) SetDlgItemInt(IDC_AUTO_COUNT, 0);
    m_editInterval.EnableWindow(true);
    m_editCount.EnableWindow(true);
    g_statusBar.SetText(kMessagePane, IdleMessage());
    UpdateData(false);
}

bool CTerminalDlg::CountAutoSend(std::uint32_t run) {
    // Without end there is nothing to count; RearmPacing tests the run.
    if (m_nAutoCount == 0) return true;
    bool more = false;
    RunOnWindowThread([&] {
        if (!AutoSendRunIsOwn(run)) return;
        if (--m_nAutoCount == 0) return EndAutoSendRun(run);
        SetDlgItemInt(IDC_AUTO_COUNT, m_nAutoCount);
        more = true;
    });
    return more;
}

// The count has run out: the box clears itself, without a click.
void CTerminalDlg::EndAutoSendRun(std::uint32_t run) {
    m_bAutoSend = 0;
    if (auto* box = dynamic_cast<Button*>(GetDlgItem(IDC_AUTO_SEND))) box->SetCheck(BST_UNCHECKED);
    EndPacingRun(run);
    m_editInterval.EnableWindow(true);
    m_editCount.EnableWindow(true);
    g_statusBar.SetText(kMessagePane, " 自动发送完毕");
    SetDlgItemInt(IDC_AUTO_COUNT, m_nAutoCount);
}

// Teardown: the window thread no longer serves requests (they return at
// once), so a sender can only be held by a port write, which is released
// until the sender has returned.
void CTerminalDlg::EndSenderThreads() {
    m_bAutoSend = 0;
    EndPacingRun(m_nAutoRun);
    m_autoThreads.JoinAll([] { g_comPort.AbortWrite(); });
}
