// The device's behaviour and its one event loop.
//
// One poll() waits on the master, the signal descriptor, the watch on the
// port's node and the timers (periodic line, generator pacing, start after
// open, drain check); nothing spins. Writes to the master never block: bytes
// wait in the output queue and go when the master polls writable, while
// reading goes on, so echo and --record keep flowing under a full-speed
// generator. The generator is allowed at most kGeneratorLead bytes ahead of
// the port; echoed bytes and lines may queue up to kQueueLimit, beyond which
// reading pauses (echo) or lines are dropped, as a device with a full
// transmit buffer would.
//
// Start: with --start open the periodic line and the generator begin once the
// port has been opened by someone else (seen through inotify on the node)
// and a settle time has passed, because a terminal clears the port's queues
// right after opening it and would lose what came in that moment.
// Drain (--drain RATE): received bytes are taken from the master only as
// fast as a line of that rate would carry them, so the port's writes wait
// once the pty's buffers are full, as on a real line.
// Exclusive flag: the terminal sets TIOCEXCL when it opens the port. On a
// pty kept alive by our own descriptor, that flag would outlive the
// terminal's close and refuse its next open (EBUSY, unless root), so when the
// last outside descriptor closes, the loop clears it, as the tty's final
// close would have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/simulator/byte_sink.h"
#include "tools/simulator/event_fds.h"
#include "tools/simulator/generator.h"
#include "tools/simulator/options.h"
#include "tools/simulator/output_queue.h"
#include "tools/simulator/pseudo_terminal.h"
#include "tools/simulator/token_bucket.h"

namespace simulator {

// What the loop works with, made before the port is bound.
struct DeviceParts {
    PseudoTerminal pty;
    SignalFd signals;
    OpenWatch openWatch;
    ByteSink record;
    std::optional<Generator> generator;
    std::string line;  // code page 936 bytes with CR LF; empty without --line
};

class Simulator {
public:
    static constexpr std::size_t kGeneratorLead = 16 * 1024;
    static constexpr std::size_t kQueueLimit = 1024 * 1024;
    static constexpr std::int64_t kSettleAfterOpenNs = 100'000'000;
    static constexpr std::int64_t kDrainCheckNs = 10'000'000;
    static constexpr int kDrainEmptyChecks = 3;
    static constexpr std::int64_t kDrainStallNs = 5'000'000'000;

    static platform::Result<Simulator> create(const Options& options, DeviceParts& parts);
    // Runs until a signal, --exit-when-done or a failure. Returns the exit
    // status (0 or 1); a failure is reported on stderr.
    int run();

private:
    Simulator(const Options& options, DeviceParts& parts);
    platform::Status step();
    platform::Status onMaster(short events);
    platform::Status onOpenWatch();
    platform::Status onDrainCheck();
    void startDevice();
    platform::Status serviceOutput();
    platform::Status produce();
    bool wantsToWrite() const;
    bool mayDrain();
    void armGenerator();
    void checkDone();

    const Options& options_;
    DeviceParts& parts_;
    TimerFd lineTimer_, generatorTimer_, settleTimer_, drainTimer_, drainRateTimer_;
    std::optional<TokenBucket> drainBucket_;
    OutputQueue queue_;
    bool started_ = false;
    bool settling_ = false;
    bool draining_ = false;
    bool stopping_ = false;
    int outsideOpens_ = 0;
    int drainEmptyChecks_ = 0;
    int lastUnread_ = -1;
    std::int64_t lastDrainProgressNs_ = 0;
    std::optional<std::int64_t> generatorDeadline_;  // what the generator timer is set to
};

}  // namespace simulator
