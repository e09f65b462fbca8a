/*
 * Refill credits the rate times the elapsed nanoseconds up to the capacity, take turns whole bytes
 * of those tokens into an allowance, and nextChunkAtNs works out when one chunk will have accrued
 * since the last refill.
 */
#include "tools/simulator/token_bucket.h"

#include <algorithm>

namespace simulator {

namespace {
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
}

TokenBucket::TokenBucket(std::uint64_t bytesPerSecond, std::int64_t nowNs)
    : rate_(bytesPerSecond),
      chunk_(std::max<std::uint64_t>(1, bytesPerSecond / 1000)),
      capacity_(
          std::max(bytesPerSecond * static_cast<std::uint64_t>(kBurstNs), chunk_ * kNsPerSecond)),
      lastNs_(nowNs) {}

void TokenBucket::refill(std::int64_t nowNs) {
    if (nowNs <= lastNs_) return;
    // Longer than it takes to fill the bucket counts as that long (and keeps
    // rate * elapsed far from overflowing).
    std::uint64_t elapsed =
        std::min(static_cast<std::uint64_t>(nowNs - lastNs_), capacity_ / rate_ + 1);
    tokens_ = std::min(capacity_, tokens_ + rate_ * elapsed);
    lastNs_ = nowNs;
}

std::uint64_t TokenBucket::take(std::int64_t nowNs, std::uint64_t most) {
    refill(nowNs);
    // Fractions of a byte stay in tokens_ for a later call.
    std::uint64_t bytes = std::min(tokens_ / kNsPerSecond, most);
    tokens_ -= bytes * kNsPerSecond;
    return bytes;
}

std::int64_t TokenBucket::nextChunkAtNs() const {
    std::uint64_t needed = chunk_ * kNsPerSecond;
    if (tokens_ >= needed) return lastNs_;
    // Rounds up: at 1000 bytes per second with no tokens the wait is 1,000,000 ns.
    std::uint64_t waitNs = (needed - tokens_ + rate_ - 1) / rate_;
    return lastNs_ + static_cast<std::int64_t>(waitNs);
}

}  // namespace simulator
