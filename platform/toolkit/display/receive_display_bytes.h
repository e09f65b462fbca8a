// The receive display's text: code page 936 bytes, either kept here exactly
// as given, in chunks of 1 MiB, or read from a program's DisplayContent
// through a cache of 4 KiB blocks. Toolkit-internal; no Qt.
//
// Kept bytes: chunks never move once filled, so appending costs the new
// bytes only (no reallocation that copies hundreds of MB) and memory stays
// within one chunk of the text's size.
// Content: Size() is what the content had when it was shown or last said to
// have grown (so the layout sees a text that changes only when told); the
// cache holds 64 blocks, direct-mapped, and a block at the end is read
// again when a byte past what it holds is wanted (a Span may so end before
// its block does). Span's view lasts until the block it lies in is
// replaced: any At or Span 256 KiB or more away may do that.
//
// Positions are 64-bit byte offsets. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/receive_display.h"

namespace platform::toolkit::detail {

class DisplayBytes {
public:
    static constexpr int kChunkBits = 20;
    static constexpr std::int64_t kChunkSize = std::int64_t{1} << kChunkBits;

    std::int64_t Size() const { return size_; }
    unsigned char At(std::int64_t pos) const {
        if (content_) return CachedAt(pos);
        return static_cast<unsigned char>(
            chunks_[static_cast<std::size_t>(pos >> kChunkBits)][pos & (kChunkSize - 1)]);
    }
    // The bytes from pos to the end of its chunk (or block) or of the text;
    // empty at or past the end.
    std::string_view Span(std::int64_t pos) const;
    std::string Copy(std::int64_t from, std::int64_t to) const;

    // Kept bytes. Shown content is taken into keeping first.
    void Append(std::string_view bytes);
    void Truncate(std::int64_t size);  // keeps [0, size); frees the chunks past it
    void Clear();

    // Content: shown from now on in place of kept bytes, which are freed.
    void Show(std::shared_ptr<const DisplayContent> content);
    // Takes the content's present size; false when it shrank (it was
    // replaced, not grown: the caller starts again from nothing).
    bool ContentGrew();
    bool ShowsContent() const { return content_ != nullptr; }

private:
    static constexpr int kBlockBits = 12;
    static constexpr std::int64_t kBlockSize = std::int64_t{1} << kBlockBits;
    static constexpr std::size_t kBlocks = 64;

    struct Block {
        std::int64_t index = -1;
        std::int64_t filled = 0;  // bytes read into it
    };

    unsigned char CachedAt(std::int64_t pos) const {
        return static_cast<unsigned char>(*CachedSpan(pos).data());
    }
    // The cached bytes from pos to the end of what its block holds; the
    // block is read when it is not there or ends before pos.
    std::string_view CachedSpan(std::int64_t pos) const {
        const std::int64_t index = pos >> kBlockBits;
        const std::size_t slot = static_cast<std::size_t>(index) & (kBlocks - 1);
        const std::int64_t offset = pos & (kBlockSize - 1);
        const Block& block = blocks_[slot];
        if (block.index != index || offset >= block.filled) ReadBlock(pos);
        return {blockData_.get() + slot * kBlockSize + offset,
                static_cast<std::size_t>(block.filled - offset)};
    }
    void ReadBlock(std::int64_t pos) const;
    // Copies shown content into kept bytes.
    void KeepContent();
    void ForgetBlocks();

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::int64_t size_ = 0;

    std::shared_ptr<const DisplayContent> content_;
    mutable std::array<Block, kBlocks> blocks_{};
    mutable std::unique_ptr<char[]> blockData_;  // kBlocks blocks of kBlockSize
};

}  // namespace platform::toolkit::detail
