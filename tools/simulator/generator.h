// The byte generator (--generate): a pattern, paced by a token bucket or, at
// rate 0, as fast as the port takes them; it stops after --bytes and saves
// what it produced when asked to, so a test can compare.
//
// The generator produces only on request and only as much room as the caller
// offers, so the caller decides how far ahead of the port it may run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/status.h"
#include "tools/simulator/byte_pattern.h"
#include "tools/simulator/byte_sink.h"
#include "tools/simulator/options.h"
#include "tools/simulator/token_bucket.h"

namespace simulator {

class Generator {
public:
    static platform::Result<Generator> create(const GeneratorOptions& options);

    // Pacing counts from here; nothing is produced before it.
    void start(std::int64_t nowNs);
    bool started() const { return started_; }
    // Appends to out the bytes that are due at nowNs, at most room of them.
    platform::Status produce(std::string& out, std::size_t room, std::int64_t nowNs);
    bool paced() const { return rate_ > 0; }
    bool finished() const { return remaining_ && *remaining_ == 0; }
    // When more bytes fall due, for a paced generator that is running;
    // nullopt when unpaced (it waits for room only), finished or not started.
    std::optional<std::int64_t> nextDueNs() const;

private:
    std::uint64_t rate_ = 0;
    std::unique_ptr<BytePattern> pattern_;
    std::optional<TokenBucket> bucket_;
    std::optional<std::uint64_t> remaining_;
    ByteSink saved_;
    bool started_ = false;
};

}  // namespace simulator
