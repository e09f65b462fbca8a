#include "tools/simulator/simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

namespace simulator {

using platform::Result;
using platform::Status;

namespace {
enum Slot {
    kMaster,
    kSignals,
    kOpenWatch,
    kLineTimer,
    kGeneratorTimer,
    kSettleTimer,
    kDrainTimer,
    kDrainRateTimer
};
constexpr std::size_t kSlots = 8;
constexpr std::size_t kReadChunk = 64 * 1024;
}  // namespace

Simulator::Simulator(const Options& options, DeviceParts& parts)
    : options_(options), parts_(parts) {}

Result<Simulator> Simulator::create(const Options& options, DeviceParts& parts) {
    Simulator simulator(options, parts);
    for (TimerFd* timer : {&simulator.lineTimer_, &simulator.generatorTimer_,
                           &simulator.settleTimer_, &simulator.drainTimer_,
                           &simulator.drainRateTimer_}) {
        Result<TimerFd> made = TimerFd::create();
        if (!made) return made.status();
        *timer = std::move(made.value());
    }
    if (options.drainRate > 0) simulator.drainBucket_.emplace(options.drainRate, monotonicNowNs());
    return simulator;
}

int Simulator::run() {
    if (options_.start == StartWhen::Now) startDevice();
    Status status = serviceOutput();
    while (status && !stopping_) status = step();
    if (status) return 0;
    std::fprintf(stderr, "telvarindo-sim: %s\n", status.message().c_str());
    return 1;
}

Status Simulator::step() {
    // Reading pauses only while echoed bytes cannot leave (nobody reads them).
    bool mayRead = queue_.size() < kQueueLimit && mayDrain();
    short masterEvents =
        static_cast<short>((mayRead ? POLLIN : 0) | (wantsToWrite() ? POLLOUT : 0));
    std::array<pollfd, kSlots> fds{{{parts_.pty.master(), masterEvents, 0},
                                    {parts_.signals.fd(), POLLIN, 0},
                                    {parts_.openWatch.fd(), POLLIN, 0},
                                    {lineTimer_.fd(), POLLIN, 0},
                                    {generatorTimer_.fd(), POLLIN, 0},
                                    {settleTimer_.fd(), POLLIN, 0},
                                    {drainTimer_.fd(), POLLIN, 0},
                                    {drainRateTimer_.fd(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0)
        return errno == EINTR ? Status() : Status::fromErrno("poll");
    if (fds[kSignals].revents && parts_.signals.take() != 0) {
        stopping_ = true;
        return {};
    }
    if (fds[kOpenWatch].revents)
        if (Status status = onOpenWatch(); !status) return status;
    if (fds[kSettleTimer].revents && settleTimer_.takeExpirations() > 0) startDevice();
    if (fds[kLineTimer].revents && lineTimer_.takeExpirations() > 0 && queue_.size() < kQueueLimit)
        queue_.append(parts_.line);
    if (fds[kGeneratorTimer].revents && generatorTimer_.takeExpirations() > 0)
        generatorDeadline_.reset();  // spent
    if (fds[kDrainRateTimer].revents) drainRateTimer_.takeExpirations();
    if (fds[kMaster].revents)
        if (Status status = onMaster(fds[kMaster].revents); !status) return status;
    if (fds[kDrainTimer].revents && drainTimer_.takeExpirations() > 0)
        if (Status status = onDrainCheck(); !status) return status;
    return serviceOutput();
}

Status Simulator::onMaster(short events) {
    if (!(events & (POLLIN | POLLHUP | POLLERR))) return {};
    char buffer[kReadChunk];
    // Allowed bytes the master does not have now are not kept: a line's idle
    // time carries nothing later.
    const std::size_t most =
        drainBucket_ ? drainBucket_->take(monotonicNowNs(), sizeof buffer) : sizeof buffer;
    if (most == 0 && !(events & (POLLHUP | POLLERR))) return {};
    ssize_t got = ::read(parts_.pty.master(), buffer, std::max<std::size_t>(most, 1));
    if (got > 0) {
        std::string_view bytes(buffer, static_cast<std::size_t>(got));
        if (options_.echo) queue_.append(bytes);
        return parts_.record.write(bytes);
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR) && !(events & (POLLHUP | POLLERR)))
        return {};
    // Our own slave descriptor keeps the pty up, so this is not the terminal
    // closing the port: the pty itself has failed.
    return got < 0 ? Status::fromErrno("read from the pty master")
                   : Status::failure(EIO, "the pty master hung up");
}

// Without a drain rate the master is always read. With one, it is read once
// the rate allows a chunk (about a millisecond's worth); until then the
// drain timer wakes the loop.
bool Simulator::mayDrain() {
    if (!drainBucket_) return true;
    const std::int64_t now = monotonicNowNs();
    drainBucket_->take(now, 0);  // brings the tokens up to now
    const std::int64_t next = drainBucket_->nextChunkAtNs();
    if (next <= now) return true;
    drainRateTimer_.fireAt(next);
    return false;
}

Status Simulator::onOpenWatch() {
    OpenWatch::Changes changes = parts_.openWatch.take();
    outsideOpens_ += changes.opened - changes.closed;
    if (outsideOpens_ < 0) outsideOpens_ = 0;
    if (changes.closed > 0 && outsideOpens_ == 0) parts_.pty.clearExclusive();
    if (changes.opened > 0 && !started_ && !settling_ && options_.start == StartWhen::Open) {
        settling_ = true;
        settleTimer_.fireAt(monotonicNowNs() + kSettleAfterOpenNs);
    }
    return {};
}

void Simulator::startDevice() {
    if (started_) return;
    started_ = true;
    std::int64_t now = monotonicNowNs();
    if (options_.line)
        lineTimer_.fireEvery(now, static_cast<std::int64_t>(options_.line->everyMs) * 1'000'000);
    if (parts_.generator) parts_.generator->start(now);
}

// Tops the queue up from the generator and writes what the master takes, a
// few rounds at most so that reading gets its turn under a full-speed generator.
Status Simulator::serviceOutput() {
    for (int round = 0; round < 4; ++round) {
        std::size_t before = queue_.size();
        if (Status status = produce(); !status) return status;
        bool produced = queue_.size() > before;
        Result<std::size_t> written = queue_.writeTo(parts_.pty.master());
        if (!written) return written.status();
        if (!produced || !queue_.empty()) break;
    }
    armGenerator();
    checkDone();
    return {};
}

Status Simulator::produce() {
    if (!parts_.generator || queue_.size() >= kGeneratorLead) return {};
    std::string chunk;
    Status status =
        parts_.generator->produce(chunk, kGeneratorLead - queue_.size(), monotonicNowNs());
    queue_.append(chunk);
    return status;
}

// An unpaced generator with an empty queue still wants the master's POLLOUT:
// it is the only thing that says the port has room for more.
bool Simulator::wantsToWrite() const {
    return !queue_.empty() || (parts_.generator && parts_.generator->started() &&
                               !parts_.generator->finished() && !parts_.generator->paced());
}

// The pacing timer runs only while the generator may add to the queue; with
// the queue at its lead the master's POLLOUT is what wakes the loop.
void Simulator::armGenerator() {
    std::optional<std::int64_t> due =
        parts_.generator ? parts_.generator->nextDueNs() : std::nullopt;
    if (queue_.size() >= kGeneratorLead) due.reset();
    if (due == generatorDeadline_) return;  // saves a system call on most wake-ups
    generatorDeadline_ = due;
    if (due)
        generatorTimer_.fireAt(*due);
    else
        generatorTimer_.disarm();
}

void Simulator::checkDone() {
    if (!options_.exitWhenDone || draining_ || !parts_.generator || !parts_.generator->finished() ||
        !queue_.empty())
        return;
    draining_ = true;
    lastDrainProgressNs_ = monotonicNowNs();
    drainTimer_.fireEvery(lastDrainProgressNs_ + kDrainCheckNs, kDrainCheckNs);
}

// The master has taken every byte; they are done when the slave's input queue
// stays empty for a few checks in a row. One check is not enough: the pty
// moves bytes to the slave's queue from a kernel worker, so right after a
// write (or a read that made room) the queue can look empty with bytes still
// on their way.
Status Simulator::onDrainCheck() {
    Result<int> unread = parts_.pty.unreadBySlave();
    if (!unread) return unread.status();
    std::int64_t now = monotonicNowNs();
    drainEmptyChecks_ = unread.value() == 0 ? drainEmptyChecks_ + 1 : 0;
    if (drainEmptyChecks_ >= kDrainEmptyChecks) {
        stopping_ = true;
        return {};
    }
    if (unread.value() != lastUnread_) lastDrainProgressNs_ = now;
    lastUnread_ = unread.value();
    if (now - lastDrainProgressNs_ > kDrainStallNs)
        return Status::failure(ETIMEDOUT, "the port stopped taking in the generated bytes (" +
                                              std::to_string(unread.value()) + " left unread)");
    return {};
}

}  // namespace simulator
