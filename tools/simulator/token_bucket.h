// Paces the generator to a rate in bytes per second.
//
// A token bucket over CLOCK_MONOTONIC: tokens (bytes) accrue at the rate and
// are drawn whenever the generator wakes. The generator wakes when about one
// millisecond's worth of bytes (the chunk, at least 1 byte) is available, so a
// slow rate sends single bytes spaced out and a fast one sends ~1 ms chunks.
// The bucket holds at most 50 ms worth: a late wake-up on a loaded machine
// catches up, while a long stall (nobody reading the port) does not end in a
// flood. Pure arithmetic on the times it is given; tokens are counted in
// byte-nanoseconds-per-second so no rounding accumulates.
#pragma once

#include <cstdint>

namespace simulator {

class TokenBucket {
public:
    static constexpr std::int64_t kBurstNs = 50'000'000;

    TokenBucket(std::uint64_t bytesPerSecond, std::int64_t nowNs);  // rate >= 1

    // Takes up to most bytes' worth of the tokens available at nowNs.
    std::uint64_t take(std::int64_t nowNs, std::uint64_t most);
    // When the next chunk will be available (at or before now when it is).
    std::int64_t nextChunkAtNs() const;
    std::uint64_t chunk() const { return chunk_; }

private:
    void refill(std::int64_t nowNs);
    std::uint64_t rate_;
    std::uint64_t chunk_;
    std::uint64_t tokens_ = 0;  // bytes * 1e9
    std::uint64_t capacity_;
    std::int64_t lastNs_;
};

}  // namespace simulator
