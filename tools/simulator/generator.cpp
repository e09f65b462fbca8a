/*
 * Generator combines a pattern, an optional token bucket and an optional byte cap. create builds
 * it from options and opens the save file if one is named. start fixes the pacing origin once.
 * Each produce call appends at most the offered room, trimmed by the cap and then by the bucket,
 * and mirrors exactly those bytes to the save sink.
 */
#include "tools/simulator/generator.h"

#include <algorithm>

namespace simulator {

using platform::Result;
using platform::Status;

Result<Generator> Generator::create(const GeneratorOptions& options) {
    Generator generator;
    generator.rate_ = options.bytesPerSecond;
    generator.pattern_ = makePattern(options.pattern, options.seed);
    generator.remaining_ = options.byteCount;
    if (!options.saveFile.empty()) {
        Result<ByteSink> sink = ByteSink::create(options.saveFile);
        if (!sink) return sink.status();
        generator.saved_ = std::move(sink.value());
    }
    return generator;
}

void Generator::start(std::int64_t nowNs) {
    if (started_) return;
    started_ = true;
    // At rate 0 no bucket is made, and output is limited by room and the cap only.
    if (rate_ > 0) bucket_.emplace(rate_, nowNs);
}

Status Generator::produce(std::string& out, std::size_t room, std::int64_t nowNs) {
    if (!started_ || finished()) return {};
    std::uint64_t count = room;
    // For example, room 4096 with 1000 remaining and a bucket granting 300 produces 300 bytes.
    if (remaining_) count = std::min(count, *remaining_);
    if (bucket_) count = bucket_->take(nowNs, count);
    // When nothing is due, out is left unchanged and nothing is saved.
    if (count == 0) return {};
    std::size_t at = out.size();
    out.resize(at + count);
    pattern_->fill(out.data() + at, count);
    // Reaching zero makes finished() true, so later calls return immediately.
    if (remaining_) *remaining_ -= count;
    // Only the newly appended bytes are saved. A default sink writes nothing.
    return saved_.write(std::string_view(out).substr(at));
}

std::optional<std::int64_t> Generator::nextDueNs() const {
    if (!started_ || finished() || !bucket_) return std::nullopt;
    return bucket_->nextChunkAtNs();
}

}  // namespace simulator
