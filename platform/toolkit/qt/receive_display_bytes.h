// The receive display's bytes: code page 936 text kept exactly as given, in
// chunks of 1 MiB. Toolkit-internal; no Qt.
//
// Chunks never move once filled, so appending costs the new bytes only (no
// reallocation that copies hundreds of MB) and memory stays within one chunk
// of the text's size. Positions are 64-bit byte offsets. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::toolkit::detail {

class DisplayBytes {
public:
    static constexpr int kChunkBits = 20;
    static constexpr std::int64_t kChunkSize = std::int64_t{1} << kChunkBits;

    std::int64_t Size() const { return size_; }
    unsigned char At(std::int64_t pos) const {
        return static_cast<unsigned char>(
            chunks_[static_cast<std::size_t>(pos >> kChunkBits)][pos & (kChunkSize - 1)]);
    }
    // The bytes from pos to the end of its chunk or of the text; empty at
    // or past the end.
    std::string_view Span(std::int64_t pos) const;
    std::string Copy(std::int64_t from, std::int64_t to) const;

    void Append(std::string_view bytes);
    void Truncate(std::int64_t size);  // keeps [0, size); frees the chunks past it
    void Clear() { Truncate(0); }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::int64_t size_ = 0;
};

}  // namespace platform::toolkit::detail
