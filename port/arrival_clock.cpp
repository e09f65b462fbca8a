/*
 * Ties silences to stream positions: Seen counts an arrival when taken plus queued passes every
 * count seen before, and QuietBeforeTaken drains the silences whose first byte has now been read.
 */
#include "port/arrival_clock.h"

#include <algorithm>

void ArrivalClock::Restart(std::uint32_t nowMs) {
    taken_ = seen_ = 0;
    lastArrivalMs_ = lastLookMs_ = nowMs;
    silences_.clear();
}

void ArrivalClock::Seen(std::uint32_t queued, std::uint32_t nowMs, bool afterWait) {
    const std::uint32_t previousLookMs = lastLookMs_;
    lastLookMs_ = nowMs;
    const std::uint64_t arrived = taken_ + queued;
    if (arrived <= seen_) return;
    // With the last arrival at 100, the previous look at 130 and now 160, a polling look keeps 30
    // ms and a look after a wait keeps 60.
    const std::uint32_t silence = (afterWait ? nowMs : previousLookMs) - lastArrivalMs_;
    if (silence >= kShortestGapMs) {
        if (silences_.size() == kKept) silences_.pop_front();
        silences_.push_back({seen_, silence});
    }
    seen_ = arrived;
    lastArrivalMs_ = nowMs;
}

std::uint32_t ArrivalClock::QuietBeforeTaken() {
    std::uint32_t longest = 0;
    while (!silences_.empty() && silences_.front().endsAt < taken_) {
        longest = std::max(longest, silences_.front().ms);
        silences_.pop_front();
    }
    return longest;
}
