/*
 * Implements the chunked byte store. Append fills the last chunk and starts a new one at each 1
 * MiB boundary, Span and Copy read across chunk boundaries, and Truncate drops the whole chunks
 * past the kept size. Byte pos lives in chunk pos >> 20 at offset pos & (2^20 - 1).
 */
#include "platform/toolkit/qt/receive_display_bytes.h"

#include <algorithm>
#include <cstring>

namespace platform::toolkit::detail {

std::string_view DisplayBytes::Span(std::int64_t pos) const {
    if (pos < 0 || pos >= size_) return {};
    const std::int64_t offset = pos & (kChunkSize - 1);
    // Example: pos 1,048,570 in a 2,000,000-byte text is offset 1,048,570 of chunk 0 and gives
    // min(6, 951,430) = 6 bytes.
    const std::int64_t length = std::min(kChunkSize - offset, size_ - pos);
    return {chunks_[static_cast<std::size_t>(pos >> kChunkBits)].get() + offset,
            static_cast<std::size_t>(length)};
}

std::string DisplayBytes::Copy(std::int64_t from, std::int64_t to) const {
    from = std::clamp<std::int64_t>(from, 0, size_);
    to = std::clamp<std::int64_t>(to, from, size_);
    std::string out;
    out.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t pos = from; pos < to;) {
        std::string_view span = Span(pos);
        // Cuts the last span at to, since a span runs to its chunk's end.
        span = span.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(
                                  static_cast<std::int64_t>(span.size()), to - pos)));
        out.append(span);
        pos += static_cast<std::int64_t>(span.size());
    }
    return out;
}

void DisplayBytes::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::int64_t offset = size_ & (kChunkSize - 1);
        // A new chunk is added only when the text ends exactly on a chunk boundary. After a
        // Truncate to 1,048,580 the kept second chunk is filled on from offset 4.
        if (offset == 0 && static_cast<std::size_t>(size_ >> kChunkBits) == chunks_.size())
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
        const std::size_t room = static_cast<std::size_t>(kChunkSize - offset);
        const std::size_t n = std::min(room, bytes.size());
        std::memcpy(chunks_.back().get() + offset, bytes.data(), n);
        size_ += static_cast<std::int64_t>(n);
        bytes.remove_prefix(n);
    }
}

void DisplayBytes::Truncate(std::int64_t size) {
    size_ = std::clamp<std::int64_t>(size, 0, size_);
    // Rounds up: a size of 1,048,577 keeps two chunks, and 0 keeps none.
    const auto needed = static_cast<std::size_t>((size_ + kChunkSize - 1) >> kChunkBits);
    chunks_.resize(needed);
    chunks_.shrink_to_fit();
}

}  // namespace platform::toolkit::detail
