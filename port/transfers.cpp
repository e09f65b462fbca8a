// The watcher and the two transfers of the port object.
#include <chrono>
#include <thread>

#include "port/com_port.h"
#include "port/main_window_link.h"

namespace {

std::uint32_t QueuedBytes(platform::SerialDevice* device) {
    if (device == nullptr) return 0;
    return device->queued().valueOr(0);
}

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

unsigned CComPort::WatcherProc(void* param) {
    static_cast<CComPort*>(param)->WatcherLoop();
    return 0;
}

void CComPort::WatcherLoop() {
    // The port was purged by Open before it was seen open; a purge here
    // would race with a sender's first write and drop it.
    if (!IsOpen()) return;
    do {
        platform::SerialDevice* device = m_hComm.load();
        std::uint32_t waiting = LookAtQueue(device);
        bool announce = waiting != 0;
        if (!announce) {
            platform::Result<unsigned> event =
                device ? device->waitEvent() : platform::Result<unsigned>(platform::Status::failure(
                                                   platform::kNotOpen, "port closed"));
            if (!event.ok() && event.status().code() == platform::kDeviceGone) {
                // A hung-up device never comes back on this descriptor, even
                // when the adapter is plugged in again at once: the window
                // learns of it and closes the port; nothing is left to watch.
                m_bDeviceGone = 1;
                PostToMainWindow(WM_PORT_GONE);
                return;
            }
            if (!event.ok()) {
                // A failed wait (mask cleared by Close) costs a short pause,
                // so that a wait that keeps failing is not spun on.
                SleepMs(5);
                continue;
            }
            if (event.value() & platform::kEventTxEmpty) m_bTxEmpty = 1;
            announce = (event.value() & platform::kEventRxChar) != 0;
            if (announce) LookAtQueue(device, true);  // the bytes arrived just now
        }
        if (announce) {
            const std::uint32_t readsAtNotice = m_nReads.load();
            PostToMainWindow(WM_PORT_DATA);
            PauseAfterNotice(WatcherPauseMs(waiting), readsAtNotice);
        }
    } while (IsOpen());
}

// The pause lets bytes gather, but a device that fills the port must not be
// held back for the rest of it: the kernel's buffers fill within a
// millisecond and the device then waits for us. So the watcher looks at the
// queue each millisecond of the pause and ends it once the window has taken
// the last notice and a read of good size is waiting. A pause of 0 lasts
// until the window has taken the notice, so that a full port does not
// become a storm of notices; a window that does not take it (busy, or gone)
// hears again after the longest pause of the gathering rule.
void CComPort::PauseAfterNotice(unsigned pauseMs, std::uint32_t readsAtNotice) {
    constexpr unsigned kLongestPauseMs = WatcherPauseMs(kGatheredEnough - 1);
    const unsigned limitMs = pauseMs == 0 ? kLongestPauseMs : pauseMs;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        SleepMs(1);
        if (!IsOpen()) return;
        const std::uint32_t queued = LookAtQueue(m_hComm.load());
        if (!NoticeTaken(readsAtNotice)) continue;
        if (pauseMs == 0 || queued >= kGatheredEnough) return;
    }
}

// A look at the input queue that also clocks the bytes found arriving.
std::uint32_t CComPort::LookAtQueue(platform::SerialDevice* device, bool afterWait) {
    std::scoped_lock clocking(m_arrivalLock);
    const std::uint32_t queued = QueuedBytes(device);
    m_arrivals.Seen(queued, NowMs(), afterWait);
    return queued;
}

void CComPort::RestartArrivals() {
    std::scoped_lock clocking(m_arrivalLock);
    m_arrivals.Restart(NowMs());
}

std::uint32_t CComPort::QuietMsBeforeRead() {
    std::scoped_lock clocking(m_arrivalLock);
    return m_arrivals.QuietBeforeTaken();
}

int CComPort::NoticeTaken(std::uint32_t readsAtNotice) const {
    return m_nReads.load() != readsAtNotice ? 1 : 0;
}

std::uint32_t CComPort::Read(std::uint8_t* buffer, std::uint32_t capacity) {
    ++m_nReads;
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) return 0;
    std::scoped_lock clocking(m_arrivalLock);
    std::uint32_t queued = QueuedBytes(device);
    m_arrivals.Seen(queued, NowMs());
    std::uint32_t wanted = capacity < queued ? capacity : queued;
    if (wanted == 0) return 0;
    platform::Result<std::size_t> got = device->read(buffer, wanted);
    if (!got.ok()) return 0;
    auto count = static_cast<std::uint32_t>(got.value());
    m_arrivals.Taken(count);
    m_nRxTotal += count;
    return count;
}

int CComPort::TxDrained() const {
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) return 0;
    platform::Result<bool> drained = device->outputDrained();
    return drained.ok() && drained.value() ? 1 : 0;
}

void CComPort::AbortWrite() {
    if (platform::SerialDevice* device = m_hComm.load()) device->abortWrite();
}

std::uint32_t CComPort::Write(const std::uint8_t* data, std::uint32_t length) {
    std::scoped_lock serialised(m_writeLock);
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) {
        m_bTxEmpty = 0;
        return 0;
    }
    // Only an empty write is done at once; any other write waits in the
    // device, so it clears the flag that the watcher sets again when the
    // transmit side reports empty.
    if (length == 0) return 0;
    m_bTxEmpty = 0;
    if (m_onWriteStart) m_onWriteStart();
    platform::Result<std::size_t> written = device->write(data, length);
    if (!written.ok()) return 0;
    // The bytes that went out count, not the length asked: a write cut short
    // by its timeout or an abort sent less.
    const auto count = static_cast<std::uint32_t>(written.value());
    m_nTxTotal += count;
    return count;
}
