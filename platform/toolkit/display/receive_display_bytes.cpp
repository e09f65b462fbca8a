/*
 * Holds the display text either as 1 MiB heap chunks or, after Show, as a view onto a
 * DisplayContent read through 64 direct-mapped 4 KiB blocks. Reads pick their path by whether
 * content_ is set. Append and Truncate first copy shown content into chunks through KeepContent,
 * so the two states never mix. size_ serves both and, for content, changes only in Show and
 * ContentGrew.
 */
#include "platform/toolkit/display/receive_display_bytes.h"

#include <algorithm>
#include <cstring>

namespace platform::toolkit::detail {

std::string_view DisplayBytes::Span(std::int64_t pos) const {
    if (pos < 0 || pos >= size_) return {};
    if (content_) return CachedSpan(pos);
    // For pos 1,500,000: chunk 1, offset 451,424, and the view runs 597,152 bytes unless the text
    // ends sooner.
    const std::int64_t offset = pos & (kChunkSize - 1);
    const std::int64_t length = std::min(kChunkSize - offset, size_ - pos);
    return {chunks_[static_cast<std::size_t>(pos >> kChunkBits)].get() + offset,
            static_cast<std::size_t>(length)};
}

std::string DisplayBytes::Copy(std::int64_t from, std::int64_t to) const {
    from = std::clamp<std::int64_t>(from, 0, size_);
    // Clamping to from makes a reversed range an empty string rather than a negative length.
    to = std::clamp<std::int64_t>(to, from, size_);
    std::string out(static_cast<std::size_t>(to - from), '\0');
    if (content_) {
        content_->Read(from, out.data(), out.size());
        return out;
    }
    for (std::int64_t pos = from; pos < to;) {
        std::string_view span = Span(pos);
        span = span.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(
                                  static_cast<std::int64_t>(span.size()), to - pos)));
        std::memcpy(out.data() + (pos - from), span.data(), span.size());
        pos += static_cast<std::int64_t>(span.size());
    }
    return out;
}

void DisplayBytes::Append(std::string_view bytes) {
    if (content_) KeepContent();
    while (!bytes.empty()) {
        const std::int64_t offset = size_ & (kChunkSize - 1);
        // chunks_ holds exactly ceil(size_ / kChunkSize) chunks, so a chunk is added only when
        // size_ sits on a chunk boundary.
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
    if (content_) KeepContent();
    size_ = std::clamp<std::int64_t>(size, 0, size_);
    // Rounds up: a size of 1,048,577 keeps 2 chunks, a size of 0 keeps none.
    const auto needed = static_cast<std::size_t>((size_ + kChunkSize - 1) >> kChunkBits);
    chunks_.resize(needed);
    chunks_.shrink_to_fit();
}

void DisplayBytes::Clear() {
    content_.reset();
    blockData_.reset();
    size_ = 0;
    // Swapping with an empty vector frees its capacity, which clear() would keep.
    std::vector<std::unique_ptr<char[]>>().swap(chunks_);
}

// --- content

void DisplayBytes::Show(std::shared_ptr<const DisplayContent> content) {
    Clear();
    if (!content) return;
    content_ = std::move(content);
    size_ = content_->Size();
    blockData_ = std::make_unique_for_overwrite<char[]>(kBlocks * kBlockSize);
    ForgetBlocks();
}

bool DisplayBytes::ContentGrew() {
    if (!content_) return true;
    const std::int64_t size = content_->Size();
    if (size < size_) {
        size_ = size;
        // A smaller size means replaced content, so every cached block may be stale. On growth,
        // blocks stay and CachedSpan rereads the end block once an offset passes its filled count.
        ForgetBlocks();
        return false;
    }
    size_ = size;
    return true;
}

void DisplayBytes::ForgetBlocks() { blocks_.fill(Block{}); }

// Reads the block holding pos whole, as far as the text goes: a block at
// the end that the content has since grown past is read again, and the
// bytes it held stay as they were.
void DisplayBytes::ReadBlock(std::int64_t pos) const {
    const std::int64_t index = pos >> kBlockBits;
    const std::size_t slot = static_cast<std::size_t>(index) & (kBlocks - 1);
    const std::int64_t start = index << kBlockBits;
    // For pos 10,000: index 2, slot 2, start 8,192, and up to 4,096 bytes are read.
    const std::int64_t wanted = std::min(kBlockSize, size_ - start);
    content_->Read(start, blockData_.get() + slot * kBlockSize, static_cast<std::size_t>(wanted));
    blocks_[slot] = {index, wanted};
}

void DisplayBytes::KeepContent() {
    // content_ is emptied first so Append does not call back into KeepContent. size_ restarts at 0
    // so the chunks are rebuilt from the start.
    const std::shared_ptr<const DisplayContent> content = std::move(content_);
    const std::int64_t size = size_;
    content_.reset();
    blockData_.reset();
    size_ = 0;
    std::vector<char> piece;
    for (std::int64_t pos = 0; pos < size;) {
        const std::int64_t n = std::min(kChunkSize, size - pos);
        piece.resize(static_cast<std::size_t>(n));
        content->Read(pos, piece.data(), piece.size());
        Append(std::string_view(piece.data(), piece.size()));
        pos += n;
    }
}

}  // namespace platform::toolkit::detail
