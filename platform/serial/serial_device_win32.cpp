// SerialDevice on Windows: one overlapped handle of "\\.\COMn" and one
// OVERLAPPED record (with its own manual-reset event) for each kind of call:
// read, write and the event wait.
//
// Releasing: abortWrite signals writeAbort, and the writer, which waits on
// its I/O and on that event, cancels its own I/O (CancelIoEx) and takes the
// count that went out. setEventMask calls SetCommMask, which ends a pending
// WaitCommEvent (with an empty mask on Windows, with error 995 under Wine);
// close does the same and also cancels every I/O of the handle, then waits
// until the calls inside the device have left before it closes the handle,
// so a handle is never closed under a pending I/O of ours.
//
// Every call that touches the handle holds `inUse` shared, as on Linux.
//
// A path that names a remote port opens a RemotePort instead of a handle
// (remote_port.h), and every call goes to it, as on Linux.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/serial/serial_device.h"
#include "platform/serial/driver_stand_in.h"
#include "platform/serial/remote_address.h"
#include "platform/serial/remote_port.h"
#include "platform/serial/serial_dcb_win32.h"

namespace platform {
namespace {

using win32::UniqueHandle;

constexpr DWORD kQueueSize = 4096;
constexpr int kHighestComNumber = 255;

// n of "\\.\COMn", n from 1 to 255 written without leading zeros; 0 for
// anything else.
int comNumberOf(std::string_view path) {
    constexpr std::string_view kPrefix = "\\\\.\\COM";
    if (!path.starts_with(kPrefix)) return 0;
    const std::string_view digits = path.substr(kPrefix.size());
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return 0;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number <= kHighestComNumber ? number : 0;
}
constexpr DWORD kWriteMsPerByte = 250;

// Errors by which a serial handle says its device has gone: a USB adapter
// pulled answers 22 (ERROR_BAD_COMMAND), 31, 1167 or 1617 depending on the
// driver; Wine answers 21 (ERROR_NOT_READY) once a pseudo-terminal's master
// has closed.
bool meansDeviceGone(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_BAD_COMMAND || error == ERROR_GEN_FAILURE ||
           error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEVICE_REMOVED ||
           error == ERROR_INVALID_HANDLE;
}

Status systemFailure(const std::string& what, DWORD error = ::GetLastError()) {
    if (meansDeviceGone(error))
        return Status::failure(kDeviceGone, what + ": device gone (error " + std::to_string(error) + ")");
    return win32::failure(what, error);
}

// A write released (cancelled) or ended by its timeout with nothing sent.
// Windows completes a timed-out write with STATUS_TIMEOUT, a success; Wine
// turns that status into the failure ERROR_TIMEOUT (1460).
bool endedWithoutFailure(DWORD error) {
    return error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT || error == WAIT_TIMEOUT ||
           error == ERROR_SEM_TIMEOUT;
}

struct Overlapped {
    OVERLAPPED record{};
    UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED* arm() {
        const HANDLE e = event.get();
        record = OVERLAPPED{};
        record.hEvent = e;
        ::ResetEvent(e);
        return &record;
    }
};

}  // namespace

struct SerialDevice::State {
    std::string path;
    UniqueHandle port;
    std::unique_ptr<RemotePort> remote;  // set instead of port for a port on another machine
    Overlapped forRead, forWrite, forWait;
    UniqueHandle writeAbort{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // auto-reset

    mutable std::shared_mutex inUse;
    std::atomic<bool> open{false};
    std::atomic<unsigned> eventMask{0};
    std::atomic<std::uint64_t> maskChanges{0};
    std::atomic<std::uint64_t> writeAborts{0};
    DWORD waitEvents = 0;  // WaitCommEvent's mask, written when the wait completes
    std::atomic<std::uint64_t> modemCancels{0};  // releases of waitModemChange

    std::shared_lock<std::shared_mutex> enter() const {
        std::shared_lock<std::shared_mutex> lock(inUse, std::defer_lock);
        if (!open.load(std::memory_order_acquire)) return lock;
        lock.lock();
        if (!open.load(std::memory_order_acquire)) lock.unlock();
        return lock;
    }
    Status notOpen(std::string_view what) const {
        return Status::failure(kNotOpen, std::string(what) + ": device not open");
    }
    Status failure(std::string_view what, DWORD error = ::GetLastError()) const {
        return systemFailure(std::string(what) + " " + path, error);
    }
    Result<COMSTAT> status() const;
    Result<DWORD> finish(Overlapped& io, std::string_view what) const;
    void waitForWrite(DWORD size, std::uint64_t abortsAtStart);
    Result<unsigned> waitForEvent(std::uint64_t changesAtStart);
};

Result<COMSTAT> SerialDevice::State::status() const {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(port.get(), &errors, &stat)) return failure("ClearCommError");
    return stat;
}

// Waits for an I/O of ours that is pending, and gives its count.
Result<DWORD> SerialDevice::State::finish(Overlapped& io, std::string_view what) const {
    DWORD transferred = 0;
    if (!::GetOverlappedResult(port.get(), &io.record, &transferred, TRUE)) return failure(what);
    return transferred;
}

SerialDevice::SerialDevice() : state_(std::make_unique<State>()) {}

SerialDevice::~SerialDevice() { close(); }

bool SerialDevice::isOpen() const { return state_->open.load(); }

Status SerialDevice::open(const std::string& path) {
    close();
    if (namesRemotePort(path)) return openRemote(path);
    // Only the device paths the device map gives: a name typed with its own
    // "\\.\" or a COM number beyond 255 never reaches the system.
    if (comNumberOf(path) == 0)
        return Status::failure(kNoSuchPort, "open " + path + ": not a COM port's device path");

    UniqueHandle port(::CreateFileW(win32::wideFromCp936(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!port.valid()) return win32::failure("open " + path);
    ::SetupComm(port.get(), kQueueSize, kQueueSize);
    // Reads take what is queued (the caller asks no more than that); a write
    // of n bytes gets 250 * n ms before the driver ends it with what went out.
    COMMTIMEOUTS timeouts{100, 0, 250, kWriteMsPerByte, 0};
    ::SetCommTimeouts(port.get(), &timeouts);

    State& s = *state_;
    if (!s.forRead.event.valid() || !s.forWrite.event.valid() || !s.forWait.event.valid() ||
        !s.writeAbort.valid())
        return win32::failure("open " + path + ": events");
    std::unique_lock guard(s.inUse);
    s.path = path;
    s.port = std::move(port);
    s.eventMask.store(0);
    s.open.store(true, std::memory_order_release);
    return {};
}

// A port on another machine: no handle of ours; the remote port has its
// own socket and wakes.
Status SerialDevice::openRemote(const std::string& url) {
    Result<RemoteAddress> address = parseRemoteAddress(url);
    if (!address) return address.status();
    Result<std::unique_ptr<RemotePort>> remote = RemotePort::connect(address.value());
    if (!remote) return remote.status();
    State& s = *state_;
    std::unique_lock guard(s.inUse);
    s.path = url;
    s.remote = std::move(remote.value());
    s.eventMask.store(0);
    s.open.store(true, std::memory_order_release);
    return {};
}

void SerialDevice::close() {
    State& s = *state_;
    if (!s.open.exchange(false)) return;
    if (s.remote) {
        s.remote->release();
        std::unique_lock lock(s.inUse);
        s.remote.reset();
        return;
    }
    // Ends a pending event wait (SetCommMask) and every pending read and
    // write (CancelIoEx); Wine's CancelIoEx does not end an event wait,
    // SetCommMask does on both.
    s.maskChanges.fetch_add(1);
    ::SetCommMask(s.port.get(), 0);
    ::CancelIoEx(s.port.get(), nullptr);
    ::SetEvent(s.writeAbort.get());
    std::unique_lock lock(s.inUse);
    s.port.reset();
}

Status SerialDevice::configure(const LineSettings& settings) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("configure");
    if (s.remote) return s.remote->configure(settings);
    if (Status supported = checkLineSupported(settings); !supported) return supported;
    DCB previous{};
    previous.DCBlength = sizeof previous;
    if (!::GetCommState(s.port.get(), &previous)) return s.failure("GetCommState");
    const DCB wanted = serial_dcb::withLine(previous, settings);
    if (!::SetCommState(s.port.get(), const_cast<DCB*>(&wanted))) {
        const DWORD error = ::GetLastError();
        ::SetCommState(s.port.get(), &previous);
        if (meansDeviceGone(error)) return s.failure("SetCommState", error);
        return Status::failure(kRefused, "line setting refused: the driver answered error " +
                                             std::to_string(error));
    }
    if (Status standIn = serial_dcb::applyStandIn(s.port.get(), wanted); !standIn) {
        ::SetCommState(s.port.get(), &previous);
        return standIn;
    }
    DCB now{};
    now.DCBlength = sizeof now;
    if (!::GetCommState(s.port.get(), &now)) return s.failure("GetCommState");
    if (Status kept = serial_dcb::compareKept(settings, now); !kept) {
        ::SetCommState(s.port.get(), &previous);
        return kept;
    }
    return {};
}

Result<LineSettings> SerialDevice::currentSettings() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("currentSettings");
    if (s.remote) return s.remote->currentSettings();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(s.port.get(), &dcb)) return s.failure("GetCommState");
    return serial_dcb::lineOf(dcb);
}

Result<std::uint32_t> SerialDevice::queued() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("queued");
    if (s.remote) return s.remote->queued();
    Result<COMSTAT> stat = s.status();
    if (!stat) return stat.status();
    return static_cast<std::uint32_t>(stat.value().cbInQue);
}

Result<std::size_t> SerialDevice::read(void* buffer, std::size_t capacity) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("read");
    if (s.remote) return s.remote->read(buffer, capacity);
    Result<COMSTAT> stat = s.status();
    if (!stat) return stat.status();
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, stat.value().cbInQue));
    if (wanted == 0) return std::size_t{0};
    DWORD got = 0;
    if (::ReadFile(s.port.get(), buffer, wanted, &got, s.forRead.arm())) return std::size_t{got};
    if (::GetLastError() != ERROR_IO_PENDING) return s.failure("read");
    Result<DWORD> done = s.finish(s.forRead, "read");
    if (!done) return done.status();
    return std::size_t{done.value()};
}

// The driver ends the write at its timeout (250 ms a byte); the same bound
// is kept here as well, a little later, for a driver that does not. A
// device that goes ends the write with an error (Windows completes the
// pending I/O of a removed device; so does Wine once a pseudo-terminal's
// master has closed).
Result<std::size_t> SerialDevice::write(const void* data, std::size_t length) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("write");
    if (s.remote) return s.remote->write(data, length);
    const std::uint64_t abortsAtStart = s.writeAborts.load();
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(length, 0x7FFFFFFF / kWriteMsPerByte));
    DWORD written = 0;
    if (::WriteFile(s.port.get(), data, size, &written, s.forWrite.arm())) return std::size_t{written};
    if (const DWORD error = ::GetLastError(); error != ERROR_IO_PENDING)
        return endedWithoutFailure(error) ? Result<std::size_t>(std::size_t{written}) : s.failure("write", error);
    s.waitForWrite(size, abortsAtStart);
    DWORD transferred = 0;
    if (::GetOverlappedResult(s.port.get(), &s.forWrite.record, &transferred, TRUE) || transferred > 0)
        return std::size_t{transferred};
    const DWORD error = ::GetLastError();
    if (endedWithoutFailure(error)) return std::size_t{0};
    return s.failure("write", error);
}

// Until the pending write completes, is released or times out; the I/O is
// cancelled in the last two cases.
void SerialDevice::State::waitForWrite(DWORD size, std::uint64_t abortsAtStart) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::uint64_t{size} * kWriteMsPerByte + 1000);
    const HANDLE waits[2] = {forWrite.event.get(), writeAbort.get()};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const DWORD ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7FFFFFFF));
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, ms);
        if (woken == WAIT_OBJECT_0) return;
        const bool released = !open.load() || writeAborts.load() != abortsAtStart;
        if (woken == WAIT_OBJECT_0 + 1 && !released) continue;  // an abort of an earlier write
        ::CancelIoEx(port.get(), &forWrite.record);
        return;
    }
}

void SerialDevice::abortWrite() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return;
    if (s.remote) return s.remote->abortWrite();
    s.writeAborts.fetch_add(1);
    ::SetEvent(s.writeAbort.get());
}

Result<bool> SerialDevice::outputDrained() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("outputDrained");
    if (s.remote) return s.remote->outputDrained();
    Result<COMSTAT> stat = s.status();
    if (!stat) return stat.status();
    return stat.value().cbOutQue == 0;
}

// Input: RXABORT | RXCLEAR. Output: TXCLEAR only; a write in progress is
// ended by abortWrite, as on Linux, not behind its writer's back.
Status SerialDevice::purge(bool input, bool output) {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("purge");
    if (s.remote) return s.remote->purge(input, output);
    const DWORD flags = (input ? PURGE_RXABORT | PURGE_RXCLEAR : 0u) | (output ? PURGE_TXCLEAR : 0u);
    if (flags == 0) return {};
    if (!::PurgeComm(s.port.get(), flags)) return s.failure("purge");
    return {};
}

// kEventRxChar and kEventTxEmpty are EV_RXCHAR and EV_TXEMPTY.
void SerialDevice::setEventMask(unsigned mask) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return;
    if (s.remote) return s.remote->setEventMask(mask);
    s.eventMask.store(mask);
    s.maskChanges.fetch_add(1);
    ::SetCommMask(s.port.get(), mask & (EV_RXCHAR | EV_TXEMPTY));
}

Result<unsigned> SerialDevice::waitEvent() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("waitEvent");
    if (s.remote) return s.remote->waitEvent();
    const std::uint64_t changesAtStart = s.maskChanges.load();
    const unsigned mask = s.eventMask.load();
    if (mask == 0) return Status::failure(kNoEventMask, "waitEvent " + s.path + ": event mask is 0");
    return s.waitForEvent(changesAtStart);
}

// EV_RXCHAR tells of bytes that arrive while the wait is pending, not of
// those already queued; bytes that came between the caller's look at the
// queue and the start of the wait are found by a look right after it has
// started, and the wait is ended by setting the same mask again.
Result<unsigned> SerialDevice::State::waitForEvent(std::uint64_t changesAtStart) {
    DWORD& events = waitEvents;
    events = 0;
    if (!::WaitCommEvent(port.get(), &events, forWait.arm())) {
        if (::GetLastError() != ERROR_IO_PENDING) return failure("WaitCommEvent");
        Result<COMSTAT> stat = status();
        const unsigned mask = eventMask.load();
        if (stat && stat.value().cbInQue > 0 && (mask & kEventRxChar))
            ::SetCommMask(port.get(), mask & (EV_RXCHAR | EV_TXEMPTY));
        DWORD ignored = 0;
        const BOOL done = ::GetOverlappedResult(port.get(), &forWait.record, &ignored, TRUE);
        const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
        if (stat && stat.value().cbInQue > 0 && (mask & kEventRxChar)) events |= EV_RXCHAR;
        if (!open.load()) return notOpen("waitEvent");
        if (maskChanges.load() != changesAtStart) return 0u;
        if (!done && events == 0) {
            // Wine ends a wait on a device that has gone with 995 at once,
            // every time; ClearCommError then tells it apart.
            Result<COMSTAT> after = status();
            if (!after) return after.status();
            return failure("WaitCommEvent", error);
        }
    }
    return static_cast<unsigned>(events & (EV_RXCHAR | EV_TXEMPTY));
}

Status SerialDevice::setOutputLines(unsigned lines, bool raised) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("setOutputLines");
    if (s.remote) return s.remote->setOutputLines(lines, raised);
    if (lines & kLineRts) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (::GetCommState(s.port.get(), &dcb) &&
            serial_dcb::lineOf(dcb).flow == FlowControl::RtsCts)
            return Status::failure(kRefused, s.path + ": RTS is driven by RTS/CTS flow control");
    }
    if (auto standIn = currentModemStandIn()) return standIn->setOutputLines(lines, raised);
    const struct {
        unsigned line;
        DWORD raise, drop;
    } kCodes[] = {{kLineDtr, SETDTR, CLRDTR}, {kLineRts, SETRTS, CLRRTS}};
    for (const auto& c : kCodes) {
        if ((lines & c.line) == 0) continue;
        if (!::EscapeCommFunction(s.port.get(), raised ? c.raise : c.drop))
            return s.failure("EscapeCommFunction");
    }
    return {};
}

// GetCommModemStatus tells the input lines only; the output lines are what
// this side last asked, which the driver does not report.
Result<unsigned> SerialDevice::modemLines() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("modemLines");
    if (s.remote) return s.remote->modemLines();
    if (auto standIn = currentModemStandIn()) return standIn->modemLines();
    DWORD status = 0;
    if (!::GetCommModemStatus(s.port.get(), &status)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)
            return Status::failure(kNoModemLines, "modem lines " + s.path + ": the driver has none");
        return s.failure("GetCommModemStatus", error);
    }
    unsigned lines = 0;
    if (status & MS_CTS_ON) lines |= kLineCts;
    if (status & MS_DSR_ON) lines |= kLineDsr;
    if (status & MS_RLSD_ON) lines |= kLineDcd;
    if (status & MS_RING_ON) lines |= kLineRi;
    return lines;
}

Status SerialDevice::setBreak(bool on) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("setBreak");
    if (s.remote) return s.remote->setBreak(on);
    if (auto standIn = currentModemStandIn()) return standIn->setBreak(on);
    if (!(on ? ::SetCommBreak(s.port.get()) : ::ClearCommBreak(s.port.get())))
        return s.failure(on ? "SetCommBreak" : "ClearCommBreak");
    return {};
}

// The device has one event wait (WaitCommEvent), and the port's watcher
// holds it for received bytes; line changes (EV_CTS, EV_DSR, EV_RLSD,
// EV_RING) would have to share it. Until they do, the caller looks at the
// lines from time to time.
Result<unsigned> SerialDevice::waitModemChange() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("waitModemChange");
    const std::uint64_t cancelsAtStart = s.modemCancels.load();
    auto released = [&] { return !s.open.load() || s.modemCancels.load() != cancelsAtStart; };
    if (s.remote) return s.remote->waitModemChange(released);
    if (auto standIn = currentModemStandIn()) return standIn->waitModemChange(released);
    return Status::failure(kNoModemWait, "waitModemChange " + s.path + ": looked at instead");
}

void SerialDevice::cancelModemWait() {
    State& s = *state_;
    s.modemCancels.fetch_add(1);
    if (auto use = s.enter(); use && s.remote) s.remote->wakeModemWait();
}

}  // namespace platform
