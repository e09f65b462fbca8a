// ArrivalClock: where in the received stream the device was quiet.
//
// The frame-gap line break belongs where the device paused, not where the
// watcher paused to let bytes gather: a device streaming without a break
// is read in batches tens of milliseconds apart, and a break between two
// frames can come while bytes of the first are still queued. So the bytes
// are clocked as they arrive: whoever looks at the input queue (the
// watcher, each millisecond of its pauses and as its event wait ends, and
// every read) reports the count it saw; a count above every count seen
// before is an arrival, and the silence before it is kept together with
// the place in the stream where it ended. After a read, the window asks
// how long the device was quiet before the bytes it has now taken.
//
// A look that merely polls cannot tell when since the previous look the
// new bytes came, and on a loaded machine the looker may not have run for
// tens of milliseconds: only the silence up to the previous look is sure,
// and that is what counts. The watcher's look right after its event wait
// ends is different: the wait watched the line throughout and ended as the
// bytes came, so the silence lasted until that look.
//
// A value class, not locked: the port object serialises the looks, the
// reads and the questions. Times are milliseconds of a steady clock in
// unsigned 32-bit arithmetic, so a wrap does no harm.
#pragma once

#include <cstdint>
#include <deque>

class ArrivalClock {
public:
    // Silences shorter than this are not kept: the frame gap is never less.
    static constexpr std::uint32_t kShortestGapMs = 10;
    // Silences kept while nobody asks (a reader that never asks, or reads
    // that stay behind): the oldest go first.
    static constexpr std::size_t kKept = 256;

    // A new session: nothing seen or taken; the line counts as quiet since now.
    void Restart(std::uint32_t nowMs);
    // A look that found queued bytes waiting, taken() bytes having been
    // read; afterWait when the looker waited for the device's event since
    // its previous look (see above).
    void Seen(std::uint32_t queued, std::uint32_t nowMs, bool afterWait = false);
    // count bytes were read.
    void Taken(std::uint32_t count) { taken_ += count; }
    std::uint64_t taken() const { return taken_; }
    // The longest silence that ended at one of the bytes taken since the
    // last call (0 when none of at least kShortestGapMs); those are then
    // forgotten.
    std::uint32_t QuietBeforeTaken();

private:
    struct Silence {
        std::uint64_t endsAt;  // the stream position of the first byte after it
        std::uint32_t ms;
    };
    std::uint64_t taken_ = 0;
    std::uint64_t seen_ = 0;  // bytes known to have arrived
    std::uint32_t lastArrivalMs_ = 0;
    std::uint32_t lastLookMs_ = 0;
    std::deque<Silence> silences_;
};
