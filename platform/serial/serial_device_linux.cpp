// SerialDevice on Linux: a non-blocking tty descriptor plus two eventfds.
//
// Blocking calls wait in poll() on the tty and on an eventfd of their own
// (waitWake for waitEvent, writeWake for write); another thread releases them
// by bumping a generation counter and signalling the eventfd. The counters,
// not the eventfd counts, carry the meaning: an eventfd may hold a stale
// signal, which costs the waiter one extra turn of its loop and nothing else.
//
// Every call that touches the descriptor holds `inUse` shared. close() marks
// the device closed, signals both eventfds and then takes `inUse` exclusively
// before it closes anything, so a descriptor number is never released (and
// possibly reused by another open) while some thread still polls it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "platform/serial/device_errors_linux.h"
#include "platform/serial/driver_stand_in.h"
#include "platform/serial/modem_lines_linux.h"
#include "platform/serial/remote_address.h"
#include "platform/serial/remote_port.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/termios2_linux.h"
#include "platform/serial/uucp_lock_linux.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using serial_errors::deviceGone;
using serial_errors::systemFailure;

constexpr auto kWriteTimePerByte = std::chrono::milliseconds(250);

void signalEventFd(int eventFd) {
    const std::uint64_t one = 1;
    // Fails only when the counter is near 2^64; a signal is pending then anyway.
    [[maybe_unused]] ssize_t written = ::write(eventFd, &one, sizeof one);
}

void drainEventFd(int eventFd) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(eventFd, &count, sizeof count);
}

Result<UniqueFd> makeEventFd(const std::string& path) {
    UniqueFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid()) return Status::fromErrno("open " + path + ": eventfd");
    return fd;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up: a wait of 0 ms just short of the deadline would turn the
    // loop around without sleeping.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Time one character takes on the line: start bit, data, parity, stop bits
// (1.5 counted as 2).
std::uint32_t characterNanoseconds(const LineSettings& s) {
    const std::uint64_t bits = 1u + s.dataBits + (s.parity == Parity::None ? 0u : 1u) +
                               (s.stopBits == StopBits::One ? 1u : 2u);
    const std::uint64_t rate = std::max<std::uint32_t>(s.baudRate, 1);
    return static_cast<std::uint32_t>(bits * 1'000'000'000ull / rate);
}

bool pollShowsDeviceGone(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

}  // namespace

struct SerialDevice::State {
    std::string path;
    UniqueFd tty;
    UniqueFd waitWake;           // ends a pending waitEvent
    UniqueFd writeWake;          // ends a pending write
    uucp_lock::DeviceLock lockFile;  // the device's UUCP lock, if one could be made
    bool hasLineStatus = false;  // the driver answers TIOCSERGETLSR
    std::unique_ptr<RemotePort> remote;  // set instead of tty for a port on another machine

    mutable std::shared_mutex inUse;
    std::atomic<bool> open{false};
    std::atomic<unsigned> eventMask{0};
    std::atomic<std::uint64_t> maskChanges{0};
    std::atomic<std::uint64_t> writeAborts{0};
    // Chunks of writes the driver has taken, and how many of them the last
    // transmit-empty report covered: unequal means "busy until drained".
    std::atomic<std::uint64_t> chunksTaken{0};
    std::atomic<std::uint64_t> chunksReportedEmpty{0};
    std::atomic<std::uint32_t> characterNs{characterNanoseconds(LineSettings{})};
    // Releases of waitModemChange (close, cancelModemWait) and its waiter.
    std::atomic<std::uint64_t> modemCancels{0};
    modem_lines::ModemWaiter modemWaiter;

    // Holds the device in use; the lock is not owned when it is closed. The
    // first test keeps callers from queueing on the lock behind close().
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
    Status failure(std::string_view what, int error = errno) const {
        return systemFailure(std::string(what) + " " + path, error);
    }

    Result<std::uint32_t> inputQueued() const;
    struct TransmitState {
        bool becameEmpty = false;
        int recheckMs = -1;  // still draining: look again after this long
    };
    Result<TransmitState> checkTransmitter();
    Result<std::uint32_t> bytesLeftToSend() const;
    enum class WriteWait { Writable, TimedOut, Released };
    Result<WriteWait> waitWritable(Clock::time_point deadline, std::uint64_t abortsAtStart) const;
    void noteChunkTaken();
};

Result<std::uint32_t> SerialDevice::State::inputQueued() const {
    int count = 0;
    if (::ioctl(tty.get(), TIOCINQ, &count) != 0) return failure("queued");
    return static_cast<std::uint32_t>(std::max(count, 0));
}

// Bytes still to go out: the driver's output queue, or, once that is empty,
// the character still in the UART's shift register where the driver lets us
// see it (TIOCSERGETLSR, serial-core UARTs). A pseudo-terminal has neither:
// what it has taken is already in the other side's input.
Result<std::uint32_t> SerialDevice::State::bytesLeftToSend() const {
    int outq = 0;
    if (::ioctl(tty.get(), TIOCOUTQ, &outq) != 0) return failure("output queue");
    if (outq > 0) return static_cast<std::uint32_t>(outq);
    unsigned lineStatus = 0;
    if (hasLineStatus && ::ioctl(tty.get(), TIOCSERGETLSR, &lineStatus) == 0 &&
        (lineStatus & TIOCSER_TEMT) == 0)
        return 1u;
    return 0u;
}

Result<SerialDevice::State::TransmitState> SerialDevice::State::checkTransmitter() {
    const std::uint64_t taken = chunksTaken.load();
    if (taken == chunksReportedEmpty.load()) return TransmitState{};
    Result<std::uint32_t> left = bytesLeftToSend();
    if (!left) return left.status();
    if (left.value() == 0) {
        chunksReportedEmpty.store(taken);
        return TransmitState{true, -1};
    }
    // No event tells when a UART has drained; sleep for about as long as the
    // bytes left take on the line, then look again.
    const std::uint64_t ns = std::uint64_t{left.value()} * characterNs.load();
    const auto ms = std::max<std::uint64_t>(1, (ns + 999'999) / 1'000'000);
    return TransmitState{false, static_cast<int>(std::min<std::uint64_t>(ms, 1 << 30))};
}

void SerialDevice::State::noteChunkTaken() {
    chunksTaken.fetch_add(1);
    // The waiter may sleep without a timeout; it must start watching the drain.
    signalEventFd(waitWake.get());
}

Result<SerialDevice::State::WriteWait> SerialDevice::State::waitWritable(
    Clock::time_point deadline, std::uint64_t abortsAtStart) const {
    for (;;) {
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0) return WriteWait::TimedOut;
        pollfd fds[2] = {{tty.get(), POLLOUT, 0}, {writeWake.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return failure("write");
        if (ready <= 0) continue;
        if (fds[1].revents & POLLIN) {
            drainEventFd(writeWake.get());
            if (!open.load() || writeAborts.load() != abortsAtStart) return WriteWait::Released;
        }
        if (pollShowsDeviceGone(fds[0].revents)) return deviceGone("write " + path);
        if (fds[0].revents & POLLOUT) return WriteWait::Writable;
    }
}

SerialDevice::SerialDevice() : state_(std::make_unique<State>()) {}

SerialDevice::~SerialDevice() { close(); }

bool SerialDevice::isOpen() const { return state_->open.load(); }

Status SerialDevice::open(const std::string& path) {
    close();
    if (namesRemotePort(path)) return openRemote(path);
    const std::string what = "open " + path;
    // A live lock file refuses the device before it is opened at all, so
    // its owner's line is not disturbed.
    const std::string lockDirectory = uucp_lock::lockDirectory();
    if (Status free = uucp_lock::DeviceLock::checkFree(lockDirectory, path); !free) return free;
    UniqueFd tty(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!tty.valid()) return Status::fromErrno(what);
    // flock refuses a second opener even where TIOCEXCL does not: the kernel
    // lets a process with CAP_SYS_ADMIN (root) open an exclusive tty anyway.
    // Taken before the lock file, so that of two openers only the one that
    // holds the device ever touches the file.
    if (::flock(tty.get(), LOCK_EX | LOCK_NB) != 0)
        return Status::fromErrno(what, errno == EWOULDBLOCK ? EBUSY : errno);
    Result<uucp_lock::DeviceLock> lock = uucp_lock::DeviceLock::acquire(lockDirectory, path);
    if (!lock) return lock.status();
    if (::ioctl(tty.get(), TIOCEXCL) != 0) return Status::fromErrno(what);
    if (Status raw = line_control::makeRaw(tty.get()); !raw)
        return Status::failure(raw.code(), what + ": " + raw.message());
    Result<UniqueFd> waitWake = makeEventFd(path);
    if (!waitWake) return waitWake.status();
    Result<UniqueFd> writeWake = makeEventFd(path);
    if (!writeWake) return writeWake.status();
    unsigned lineStatus = 0;
    const bool hasLineStatus = ::ioctl(tty.get(), TIOCSERGETLSR, &lineStatus) == 0;
    Result<line_control::KernelLine> line = line_control::readLine(tty.get());

    State& s = *state_;
    std::unique_lock guard(s.inUse);
    s.path = path;
    s.tty = std::move(tty);
    s.waitWake = std::move(waitWake.value());
    s.writeWake = std::move(writeWake.value());
    s.lockFile = std::move(lock.value());
    s.hasLineStatus = hasLineStatus;
    s.eventMask.store(0);
    s.chunksReportedEmpty.store(s.chunksTaken.load());
    if (line)
        s.characterNs.store(characterNanoseconds(
            lineSettingsFromFlags(line.value().controlFlags, line.value().rate)));
    s.open.store(true, std::memory_order_release);
    return {};
}

// A port on another machine: no node, lock file or eventfds of ours; the
// remote port has its own.
Status SerialDevice::openRemote(const std::string& url) {
    Result<RemoteAddress> address = parseRemoteAddress(url);
    if (!address) return address.status();
    Result<std::unique_ptr<RemotePort>> remote = RemotePort::connect(address.value());
    if (!remote) return remote.status();
    State& s = *state_;
    std::unique_lock guard(s.inUse);
    s.path = url;
    s.remote = std::move(remote.value());
    s.open.store(true, std::memory_order_release);
    return {};
}

void SerialDevice::close() {
    State& s = *state_;
    // open and close belong to one thread, so nothing else flips this back.
    if (!s.open.exchange(false)) return;
    if (s.remote) s.remote->release();
    signalEventFd(s.waitWake.get());
    signalEventFd(s.writeWake.get());
    s.modemWaiter.release();
    std::unique_lock lock(s.inUse);
    ::ioctl(s.tty.get(), TIOCNXCL);  // fails harmlessly on a hung-up tty
    s.tty.reset();
    s.waitWake.reset();
    s.writeWake.reset();
    s.lockFile.release();
    s.remote.reset();
}

Status SerialDevice::configure(const LineSettings& settings) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("configure");
    if (s.remote) return s.remote->configure(settings);
    Result<ControlFlags> flags = mapLineSettings(settings);
    if (!flags) return flags.status();
    Status applied =
        line_control::applyLine(s.tty.get(), flags.value(), settings.baudRate, settings.flow);
    if (!applied) return Status::failure(applied.code(), s.path + ": " + applied.message());
    s.characterNs.store(characterNanoseconds(settings));
    return {};
}

Result<LineSettings> SerialDevice::currentSettings() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("currentSettings");
    if (s.remote) return s.remote->currentSettings();
    Result<line_control::KernelLine> line = line_control::readLine(s.tty.get());
    if (!line)
        return Status::failure(line.status().code(), s.path + ": " + line.status().message());
    LineSettings settings = lineSettingsFromFlags(line.value().controlFlags, line.value().rate);
    settings.flow = flowFromFlags(line.value().controlFlags, line.value().inputFlags);
    return settings;
}

Result<std::uint32_t> SerialDevice::queued() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("queued");
    if (s.remote) return s.remote->queued();
    return s.inputQueued();
}

Result<std::size_t> SerialDevice::read(void* buffer, std::size_t capacity) {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("read");
    if (s.remote) return s.remote->read(buffer, capacity);
    Result<std::uint32_t> queuedNow = s.inputQueued();
    if (!queuedNow) return queuedNow.status();
    const std::size_t wanted = std::min<std::size_t>(capacity, queuedNow.value());
    if (wanted == 0) return std::size_t{0};
    const ssize_t got = ::read(s.tty.get(), buffer, wanted);
    if (got > 0) return static_cast<std::size_t>(got);
    // VMIN is 1 (see line_control::makeRaw), so 0 is end of file: a hang-up.
    if (got == 0) return deviceGone("read " + s.path);
    if (errno == EAGAIN || errno == EINTR) return std::size_t{0};
    return s.failure("read");
}

Result<std::size_t> SerialDevice::write(const void* data, std::size_t length) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("write");
    if (s.remote) return s.remote->write(data, length);
    const std::uint64_t abortsAtStart = s.writeAborts.load();
    const auto deadline = Clock::now() + kWriteTimePerByte * length;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(s.tty.get(), bytes + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            s.noteChunkTaken();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Bytes that went out are reported; the next call meets the error.
        if (n < 0 && errno != EAGAIN) return done > 0 ? Result<std::size_t>(done) : s.failure("write");
        Result<State::WriteWait> waited = s.waitWritable(deadline, abortsAtStart);
        if (!waited) return done > 0 ? Result<std::size_t>(done) : waited.status();
        if (waited.value() != State::WriteWait::Writable) break;
    }
    return done;
}

Result<bool> SerialDevice::outputDrained() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("outputDrained");
    if (s.remote) return s.remote->outputDrained();
    Result<std::uint32_t> left = s.bytesLeftToSend();
    if (!left) return left.status();
    return left.value() == 0;
}

void SerialDevice::abortWrite() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return;
    if (s.remote) return s.remote->abortWrite();
    s.writeAborts.fetch_add(1);
    signalEventFd(s.writeWake.get());
}

Status SerialDevice::purge(bool input, bool output) {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("purge");
    if (s.remote) return s.remote->purge(input, output);
    if (!input && !output) return {};
    const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (::tcflush(s.tty.get(), queue) != 0) return s.failure("purge");
    return {};
}

void SerialDevice::setEventMask(unsigned mask) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return;
    if (s.remote) return s.remote->setEventMask(mask);
    s.eventMask.store(mask);
    s.maskChanges.fetch_add(1);
    signalEventFd(s.waitWake.get());
}

Result<unsigned> SerialDevice::waitEvent() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("waitEvent");
    if (s.remote) return s.remote->waitEvent();
    const std::uint64_t changesAtStart = s.maskChanges.load();
    const unsigned mask = s.eventMask.load();
    if (mask == 0)
        return Status::failure(kNoEventMask, "waitEvent " + s.path + ": event mask is 0");
    const bool wantRx = (mask & kEventRxChar) != 0;
    const bool wantTx = (mask & kEventTxEmpty) != 0;
    bool dataSignalled = false;
    for (;;) {
        if (s.maskChanges.load() != changesAtStart) return 0u;
        unsigned events = 0;
        int timeout = -1;
        if (wantTx) {
            Result<State::TransmitState> tx = s.checkTransmitter();
            if (!tx) return tx.status();
            if (tx.value().becameEmpty) events |= kEventTxEmpty;
            timeout = tx.value().recheckMs;
        }
        if (wantRx) {
            Result<std::uint32_t> inq = s.inputQueued();
            if (!inq) return inq.status();
            if (inq.value() > 0 || dataSignalled) events |= kEventRxChar;
        }
        if (events != 0) return events;

        pollfd fds[2] = {{s.tty.get(), static_cast<short>(wantRx ? POLLIN : 0), 0},
                         {s.waitWake.get(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return s.failure("waitEvent");
        if (pollShowsDeviceGone(fds[0].revents)) return deviceGone("waitEvent " + s.path);
        if (fds[1].revents & POLLIN) {
            drainEventFd(s.waitWake.get());
            if (!s.open.load()) return s.notOpen("waitEvent");
        }
        dataSignalled = (fds[0].revents & POLLIN) != 0;
    }
}

Status SerialDevice::setOutputLines(unsigned lines, bool raised) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("setOutputLines");
    if (s.remote) return s.remote->setOutputLines(lines, raised);
    if (lines & kLineRts) {
        Result<line_control::KernelLine> line = line_control::readLine(s.tty.get());
        if (line && flowFromFlags(line.value().controlFlags, 0) == FlowControl::RtsCts)
            return Status::failure(kRefused, s.path + ": RTS is driven by RTS/CTS flow control");
    }
    if (auto standIn = currentModemStandIn()) return standIn->setOutputLines(lines, raised);
    return modem_lines::set(s.tty.get(), lines, raised);
}

Result<unsigned> SerialDevice::modemLines() const {
    const State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("modemLines");
    if (s.remote) return s.remote->modemLines();
    if (auto standIn = currentModemStandIn()) return standIn->modemLines();
    return modem_lines::read(s.tty.get());
}

Status SerialDevice::setBreak(bool on) {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("setBreak");
    if (s.remote) return s.remote->setBreak(on);
    if (auto standIn = currentModemStandIn()) return standIn->setBreak(on);
    return modem_lines::setBreak(s.tty.get(), on);
}

Result<unsigned> SerialDevice::waitModemChange() {
    State& s = *state_;
    auto use = s.enter();
    if (!use) return s.notOpen("waitModemChange");
    const std::uint64_t cancelsAtStart = s.modemCancels.load();
    auto released = [&] { return !s.open.load() || s.modemCancels.load() != cancelsAtStart; };
    if (s.remote) return s.remote->waitModemChange(released);
    if (auto standIn = currentModemStandIn()) return standIn->waitModemChange(released);
    if (Status changed = s.modemWaiter.wait(s.tty.get(), released); !changed) return changed;
    return modem_lines::read(s.tty.get());
}

void SerialDevice::cancelModemWait() {
    State& s = *state_;
    s.modemCancels.fetch_add(1);
    s.modemWaiter.release();
    if (auto use = s.enter(); use && s.remote) s.remote->wakeModemWait();
}

}  // namespace platform
