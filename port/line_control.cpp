// Line control of the port object: DTR and RTS at open and by hand, a pulse
// of them, a break, and the watch of the input lines.
//
// A pulse or break runs on a thread of its own so that the window stays
// live while the line is held; Close ends it early (the device closes under
// it; the driver's close then leaves the lines as it does). The watch waits
// in the driver for a line change where the driver can, and otherwise looks
// every kLineLookMs, only while the port is open.
#include <chrono>
#include <system_error>
#include <utility>

#include "port/com_port.h"
#include "port/main_window_link.h"

namespace {

std::string RangeText(const char* what) {
    return std::string(what) + "时长应为 " + std::to_string(kLineActionMinMs) + "~" +
           std::to_string(kLineActionMaxMs) + " 毫秒!";
}

bool InRange(unsigned ms) { return ms >= kLineActionMinMs && ms <= kLineActionMaxMs; }

}  // namespace

LinesAtOpen SetLinesAtOpen(platform::SerialDevice& device, int dtrAtOpen, int rtsAtOpen,
                           int flowControl) {
    LinesAtOpen result;
    result.lines = platform::kOutputLines;
    const bool rtsByDriver = flowControl == 1;
    const struct {
        unsigned line;
        int raised;
    } wanted[] = {{platform::kLineDtr, dtrAtOpen}, {platform::kLineRts, rtsAtOpen}};
    for (const auto& w : wanted) {
        if (w.line == platform::kLineRts && rtsByDriver) continue;
        platform::Status set = device.setOutputLines(w.line, w.raised != 0);
        if (set.code() == platform::kNoModemLines) {
            // The open goes on: the device works without them, and with the
            // defaults the user asked for nothing the driver has not done.
            result.missing = 1;
            break;
        }
        if (set.ok() && !w.raised) result.lines &= ~w.line;
    }
    return result;
}

void CComPort::ApplyLinesAtOpen() {
    const LinesAtOpen set = SetLinesAtOpen(m_device, m_bDtrAtOpen, m_bRtsAtOpen, m_nFlowControl);
    m_bOutputLinesMissing = set.missing;
    m_nOutputLines = set.lines;
}

int CComPort::SetOutputLine(unsigned line, int raised) {
    if (!IsOpen()) {
        SetError("串口未打开!");
        return 0;
    }
    if (std::string refusal = OutputLinesRefusal(line); !refusal.empty()) {
        SetError(refusal);
        return 0;
    }
    if (m_bRemote) {
        // A server that leaves the line unanswered holds the asker up to
        // the answer's time limit: the line thread waits for it instead.
        return StartLineAction([this, line, raised] {
            if (m_device.setOutputLines(line, raised != 0).ok()) {
                if (raised)
                    m_nOutputLines |= line;
                else
                    m_nOutputLines &= ~line;
            } else {
                std::scoped_lock guard(m_lineLock);
                m_strLineFailure = "设置控制线失败!";
            }
            PostToMainWindow(WM_PORT_LINES);
        });
    }
    if (!m_device.setOutputLines(line, raised != 0).ok()) {
        SetError("设置控制线失败!");
        return 0;
    }
    m_nOutputLines = raised ? (m_nOutputLines | line) : (m_nOutputLines & ~line);
    return 1;
}

std::string CComPort::TakeLineFailure() {
    std::scoped_lock guard(m_lineLock);
    return std::exchange(m_strLineFailure, std::string());
}

unsigned CComPort::OutputLines() const { return IsOpen() ? m_nOutputLines.load() : 0u; }

std::string CComPort::OutputLinesRefusal(unsigned line) const {
    if (!IsOpen()) return "";
    if (m_bOutputLinesMissing) return "此串口的驱动不支持控制线 (DTR/RTS)";
    if ((line & platform::kLineRts) && m_nFlowControl == 1) return "RTS/CTS 流控时 RTS 由驱动控制";
    return "";
}

int CComPort::ModemLines() const { return IsOpen() ? m_nModemLines.load() : kLinesUnknown; }

int CComPort::LineActionBusy() const { return m_bLineActionBusy.load(); }

int CComPort::PulseLines(unsigned lines, unsigned ms) {
    lines &= platform::kOutputLines;
    if (!InRange(ms)) {
        SetError(RangeText("脉冲"));
        return 0;
    }
    if (lines == 0) {
        SetError("请选择 DTR 或 RTS!");
        return 0;
    }
    if (IsOpen()) {
        if (std::string refusal = OutputLinesRefusal(lines); !refusal.empty()) {
            SetError(refusal);
            return 0;
        }
    }
    return StartLineAction([this, lines, ms] {
        if (!m_device.setOutputLines(lines, false).ok()) return;
        m_nOutputLines &= ~lines;
        const bool closing = WaitUntilStopped(ms);
        if (closing) return;
        if (m_device.setOutputLines(lines, true).ok()) m_nOutputLines |= lines;
    });
}

int CComPort::SendBreak(unsigned ms) {
    if (!InRange(ms)) {
        SetError(RangeText("中断信号"));
        return 0;
    }
    return StartLineAction([this, ms] {
        if (!m_device.setBreak(true).ok()) return;
        WaitUntilStopped(ms);
        // Cleared even when the port is closing: a line left in break would
        // hold the other side until the driver's close.
        m_device.setBreak(false);
    });
}

int CComPort::StartLineAction(std::function<void()> action) {
    if (!IsOpen()) {
        SetError("串口未打开!");
        return 0;
    }
    if (m_bLineActionBusy) {
        SetError("上一个脉冲或中断信号尚未结束!");
        return 0;
    }
    if (m_pLineAction && m_pLineAction->joinable()) m_pLineAction->join();
    m_bLineActionBusy = 1;
    try {
        m_pLineAction = std::make_unique<std::thread>([this, action = std::move(action)] {
            action();
            m_bLineActionBusy = 0;
        });
    } catch (const std::system_error&) {
        m_bLineActionBusy = 0;
        SetError("创建线程失败!");
        return 0;
    }
    return 1;
}

// True when Close asked the line threads to end before ms had passed.
bool CComPort::WaitUntilStopped(unsigned ms) {
    std::unique_lock guard(m_lineLock);
    return m_lineWake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_lineStop; });
}

void CComPort::StartLineWatch() {
    {
        std::scoped_lock guard(m_lineLock);
        m_lineStop = false;
    }
    m_nModemLines = kLinesUnknown;
    // Without a watch the lines read as unknown, which is what the window
    // shows for a driver that cannot tell; the port works on.
    try {
        m_pLineWatch = std::make_unique<std::thread>(&CComPort::LineWatchLoop, this);
    } catch (const std::system_error&) {
        m_pLineWatch.reset();
    }
}

// Ends the pulse or break and the looking watch; a watch waiting in the
// driver is released by the device's close, which must come after this.
void CComPort::StopLineThreads() {
    {
        std::scoped_lock guard(m_lineLock);
        m_lineStop = true;
    }
    m_lineWake.notify_all();
    m_device.cancelModemWait();
}

void CComPort::PublishModemLines(int lines) {
    if (lines != kLinesUnknown) lines &= static_cast<int>(platform::kInputLines);
    if (m_nModemLines.exchange(lines) != lines) PostToMainWindow(WM_PORT_LINES);
}

void CComPort::LineWatchLoop() {
    platform::Result<unsigned> first = m_device.modemLines();
    if (!first) {
        // A driver without modem lines: unknown, once, and nothing to watch.
        PostToMainWindow(WM_PORT_LINES);
        return;
    }
    PublishModemLines(static_cast<int>(first.value()));
    bool driverWaits = true;
    for (;;) {
        if (driverWaits) {
            platform::Result<unsigned> changed = m_device.waitModemChange();
            if (changed) {
                PublishModemLines(static_cast<int>(changed.value()));
                continue;
            }
            if (changed.status().code() != platform::kNoModemWait) return;  // closed or gone
            driverWaits = false;
        }
        if (WaitUntilStopped(kLineLookMs)) return;
        platform::Result<unsigned> now = m_device.modemLines();
        if (!now) return;
        PublishModemLines(static_cast<int>(now.value()));
    }
}
