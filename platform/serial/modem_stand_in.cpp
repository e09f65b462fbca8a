// The modem-line stand-in (see driver_stand_in.h). Portable: both backends
// hand their modem-line calls here while one is installed.
#include <string>
#include <utility>

#include "platform/serial/driver_stand_in.h"

namespace platform {
namespace {

// Never destroyed, like everything a device may reach while the port
// object, a global, closes at exit.
struct ModemSlot {
    std::mutex lock;
    std::shared_ptr<ModemStandIn> standIn;
};

// Allocated once and never deleted, so the slot outlives static destruction at exit.
ModemSlot& modemSlot() {
    static ModemSlot* slot = new ModemSlot;
    return *slot;
}

// How often a wait looks whether it was released: the stand-in cannot be
// woken by the device's own release, and a test's close should not linger.
constexpr auto kReleaseLook = std::chrono::milliseconds(5);

}  // namespace

void installModemStandIn(std::shared_ptr<ModemStandIn> standIn) {
    ModemSlot& slot = modemSlot();
    std::scoped_lock guard(slot.lock);
    slot.standIn = std::move(standIn);
}

std::shared_ptr<ModemStandIn> currentModemStandIn() {
    ModemSlot& slot = modemSlot();
    std::scoped_lock guard(slot.lock);
    return slot.standIn;
}

void ModemStandIn::setInputLines(unsigned inputLines) {
    std::scoped_lock guard(lock_);
    // Only input bits are kept. inputChanges_ counts real changes, so setting the same lines twice
    // wakes waiters without ending their wait.
    const unsigned now = inputLines & kInputLines;
    if (now != inputs_) ++inputChanges_;
    inputs_ = now;
    changed_.notify_all();
}

std::vector<ModemStandIn::Request> ModemStandIn::requests() const {
    std::scoped_lock guard(lock_);
    return requests_;
}

unsigned ModemStandIn::outputLines() const {
    std::scoped_lock guard(lock_);
    return outputs_;
}

bool ModemStandIn::breakOn() const {
    std::scoped_lock guard(lock_);
    return break_;
}

std::size_t ModemStandIn::reads() const {
    std::scoped_lock guard(lock_);
    return reads_;
}

bool ModemStandIn::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // The predicate is checked again on each notify; only setOutputLines and setBreak add
    // requests.
    return changed_.wait_for(guard, timeout, [&] { return requests_.size() >= count; });
}

Status ModemStandIn::refusedIfNoLines() const {
    // kind_ is const, so this check needs no lock.
    if (kind_ != Kind::NoModemLines) return {};
    return Status::failure(kNoModemLines, "modem lines: the driver has none");
}

Status ModemStandIn::setOutputLines(unsigned lines, bool raised) {
    if (Status refused = refusedIfNoLines(); !refused) return refused;
    std::scoped_lock guard(lock_);
    lines &= kOutputLines;
    // Example: outputs_ DTR|RTS with a Drop of RTS leaves DTR. The request records the lines after
    // masking.
    outputs_ = raised ? outputs_ | lines : outputs_ & ~lines;
    requests_.push_back({raised ? Request::Raise : Request::Drop, lines, Clock::now()});
    changed_.notify_all();
    return {};
}

Result<unsigned> ModemStandIn::modemLines() const {
    if (Status refused = refusedIfNoLines(); !refused) return refused;
    std::scoped_lock guard(lock_);
    // reads_ is mutable so a const read can be counted, letting tests see how often a driver that
    // is only asked gets polled.
    ++reads_;
    return inputs_ | outputs_;
}

Status ModemStandIn::setBreak(bool on) {
    std::scoped_lock guard(lock_);
    break_ = on;
    requests_.push_back({on ? Request::BreakOn : Request::BreakOff, 0, Clock::now()});
    changed_.notify_all();
    return {};
}

Result<unsigned> ModemStandIn::waitModemChange(const std::function<bool()>& released) {
    // AskedOnly fails with kNoModemWait and NoModemLines with kNoModemLines, just as a real
    // driver's wait would.
    if (kind_ != Kind::WaitsForChanges)
        return Status::failure(kind_ == Kind::NoModemLines ? kNoModemLines : kNoModemWait,
                               "modem lines: the driver cannot wait for a change");
    std::unique_lock guard(lock_);
    // A counter rather than the lines themselves is compared, so a change and a change back (A to
    // B to A) before this thread wakes still ends the wait.
    const std::uint64_t changesAtStart = inputChanges_;
    while (inputChanges_ == changesAtStart) {
        if (released()) return Status::failure(kNotOpen, "waitModemChange: released");
        // wait_for drops the lock while it sleeps and wakes at least every 5 ms to check
        // released().
        changed_.wait_for(guard, kReleaseLook);
    }
    return inputs_ | outputs_;
}

}  // namespace platform
