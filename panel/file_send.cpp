// File send: the file dialog, the click that starts a send, the sender
// thread and its end at teardown.
#include "panel/file_send.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "panel/extend_panel.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/window_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"

using namespace platform::toolkit;

namespace {

constexpr const char* kFileFilter =
    "文本文档(*.txt)|*.txt|二进制文件(*.bin)|*.bin|所有文件(*.*)|*.*||";
constexpr const char* kInterrupted = "文件发送中断";

// The sender's way to the window: every request waits until the window
// thread has served it (at teardown it returns at once, unserved).
class SenderView {
public:
    explicit SenderView(CExtendPanel* panel) : panel_(panel) {}

    void Panes(const std::string& message) const {
        RunOnWindowThread([&] {
            g_statusBar.SetText(kCounterPane, CounterPaneText());
            SetMessage(message);
        });
    }
    void Box(const std::string& text, unsigned type) const {
        RunOnWindowThread([&] { MessageBox(panel_, text, std::string(), type); });
    }
    // The send is over: in one request, so that no click is handled between
    // them, the panel forgets the sender, the button is enabled, and the
    // ending's last word is shown. A click the moment the button is usable
    // starts the next send.
    void Finish(const std::string& message, bool counters) const {
        RunOnWindowThread([&] {
            panel_->m_pFileThread = nullptr;
            if (Window* button = panel_->GetDlgItem(IDC_SEND_FILE)) button->EnableWindow(true);
            if (counters) g_statusBar.SetText(kCounterPane, CounterPaneText());
            SetMessage(message);
        });
    }

private:
    void SetMessage(const std::string& message) const {
        g_statusBar.SetText(kMessagePane, message);
        if (panel_->m_onFileSendPane) panel_->m_onFileSendPane(message);
    }
    CExtendPanel* panel_;
};

bool SessionIsOwn(std::uint32_t session) {
    return g_comPort.IsOpen() && g_comPort.m_nOpenSession.load() == session;
}

// Reads want bytes, in as many reads as the file needs; fewer only when
// the file ends first.
platform::Result<std::size_t> ReadChunk(platform::File& file, std::uint8_t* buffer,
                                        std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        platform::Result<std::size_t> read = file.read(buffer + got, want - got);
        if (!read.ok()) return read.status();
        if (read.value() == 0) break;
        got += read.value();
    }
    return got;
}

// The wait after a pass: 5 ms steps while the port still has bytes to put
// on the line, 30 steps at most. The watcher's transmit-empty flag is not
// enough alone: while input keeps arriving the watcher reads instead of
// waiting for events and never raises it, so the device is asked as well.
// False when the port session has ended or the sender is to stop.
bool WaitForDrain(std::uint32_t session, const std::atomic<bool>& stop) {
    for (int polls = 1;; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kFileSendPollMs));
        if (stop || !SessionIsOwn(session)) return false;
        if (g_comPort.m_bTxEmpty != 0 || g_comPort.TxDrained() == 1) return true;
        if (polls >= kFileSendMaxPolls) return true;
    }
}

std::string ProgressText(std::uint64_t pass, std::uint64_t wholeChunks) {
    if (wholeChunks == 0) return std::string();
    return "文件发送中" + std::to_string(100 * pass / wholeChunks) + "%";
}

// How a send ended: the message pane's last word, and whether the counters
// are shown with it (they are whenever bytes may have gone out).
struct Ending {
    std::string message;
    bool counters = true;
};

Ending ReportReadFailure(const SenderView& view, const std::string& reason) {
    view.Box("读取文件失败, 文件发送中断!\n原因: " + reason, MB_OK | MB_ICONERROR);
    return {kInterrupted};
}

// The passes of one send.
Ending SendFile(CExtendPanel* panel, FileSendJob& job, const SenderView& view) {
    platform::Result<std::uint64_t> length = job.file.length();
    if (!length.ok()) return ReportReadFailure(view, length.status().message());
    if (length.value() == 0) {
        view.Box("空文件!", MB_OK);
        return {kIdleText, false};
    }
    // Fixed for this send: a baud change meanwhile does not change it.
    const std::uint64_t chunk = FileSendChunk(g_comPort.m_dwBaudRate.load());
    const std::uint64_t wholeChunks = length.value() / chunk;
    std::vector<std::uint8_t> buffer(chunk);
    for (std::uint64_t pass = 0; pass <= wholeChunks; ++pass) {
        if (panel->m_bFileSendStop) return {kInterrupted};
        const std::uint64_t want = pass < wholeChunks ? chunk : length.value() - wholeChunks * chunk;
        platform::Result<std::size_t> got = ReadChunk(job.file, buffer.data(), want);
        if (!got.ok()) return ReportReadFailure(view, got.status().message());
        if (got.value() != want)
            return ReportReadFailure(view, job.shownName + ": 文件在发送中变短了");
        // A write cut short (port closed, device gone, write timed out) has
        // lost bytes: the send cannot end well any more.
        const auto size = static_cast<std::uint32_t>(want);
        if (!SessionIsOwn(job.session) || g_comPort.Write(buffer.data(), size) != size)
            return {kInterrupted};
        view.Panes(ProgressText(pass, wholeChunks));
        if (!WaitForDrain(job.session, panel->m_bFileSendStop)) return {kInterrupted};
    }
    return {"文件发送完毕", false};
}

}  // namespace

unsigned FileSendProc(CExtendPanel* panel, FileSendJob job) {
    const SenderView view(panel);
    const Ending ending = SendFile(panel, job, view);
    job.file.close();
    // At teardown the request is not served; EndFileSend forgets the sender.
    view.Finish(ending.message, ending.counters);
    return 0;
}

void CExtendPanel::OnChooseFile() {
    FileDialog dialog(true, "txt", "", OFN_HIDEREADONLY, kFileFilter, this);
    dialog.SetTitle("选择要发送的文件");
    if (dialog.DoModal() != IDOK) return;
    // The edit shows the code page 936 text; the file is opened by the
    // bytes the file system gave, which that text may not hold.
    m_strChosenPath = dialog.GetPathName();
    m_chosenNativePath = dialog.GetNativePath();
    SetDlgItemText(IDC_FILE_PATH, m_strChosenPath);
}

void CExtendPanel::OnSendFile() {
    if (m_pFileThread != nullptr) return;  // one send at a time
    const std::string path = GetDlgItemText(IDC_FILE_PATH);
    const bool chosen = !m_strChosenPath.empty() && path == m_strChosenPath;
    platform::Result<platform::File> file = chosen
                                                ? platform::File::openRegular(m_chosenNativePath)
                                                : platform::File::openRegular(path);
    if (!file.ok()) {
        MessageBox(this, "无法打开要发送的文件!\n原因: " + file.status().message(), std::string(),
                   MB_OK | MB_ICONERROR);
        return;
    }
    if (!g_comPort.IsOpen()) return;
    m_fileThreads.Reap();
    // The thread sends the file opened here, whatever the edit says later.
    auto job = std::make_shared<FileSendJob>(
        FileSendJob{std::move(file.value()), path, g_comPort.m_nOpenSession.load()});
    WorkerThread* thread =
        BeginThread([this, job] { return FileSendProc(this, std::move(*job)); });
    if (thread == nullptr) {
        MessageBox(this, "文件发送线程建立失败!", std::string(), MB_OK);
        return;
    }
    m_bFileSendStop = false;
    m_pFileThread = thread;
    m_fileThreads.Add(thread->GetHandle());
    if (Window* button = GetDlgItem(IDC_SEND_FILE)) button->EnableWindow(false);
    thread->ResumeThread();
    g_statusBar.SetText(kMessagePane, "文件开始发送");
}

// Teardown: the window thread serves no requests now, so the sender can only
// be held by a port write, which is released until the sender has returned.
void CExtendPanel::EndFileSend() {
    m_bFileSendStop = true;
    m_fileThreads.JoinAll([] { g_comPort.AbortWrite(); });
    m_pFileThread = nullptr;
}
