/*
 * Fills caller buffers with one of two deterministic byte streams behind the BytePattern
 * interface, and makePattern picks which one. Each pattern keeps its position between calls, so a
 * run of fill calls of any sizes yields the same bytes as one large call.
 */
#include "tools/simulator/byte_pattern.h"

namespace simulator {

namespace {
constexpr int kFirstPrintable = 0x20;
constexpr int kPrintableCount = 0x7F - 0x20;  // 95
}  // namespace

void TextPattern::fill(char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (column_ == kLineChars) {
            out[i] = '\r';
        } else if (column_ == kLineChars + 1) {
            out[i] = '\n';
        } else {
            auto offset =
                static_cast<int>((line_ + static_cast<std::uint64_t>(column_)) % kPrintableCount);
            out[i] = static_cast<char>(kFirstPrintable + offset);
        }
        // Column values 72 and 73 emit CR and LF. Reaching 74 starts the next line.
        if (++column_ == kLineChars + 2) {
            column_ = 0;
            ++line_;
        }
    }
}

std::uint64_t RandomPattern::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void RandomPattern::fill(char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // A partly used word carries over to the next fill call, so splitting a fill never skips
        // or repeats bytes.
        if (bytesLeftInWord_ == 0) {
            word_ = next();
            bytesLeftInWord_ = 8;
        }
        out[i] = static_cast<char>(word_ & 0xFF);
        word_ >>= 8;
        --bytesLeftInWord_;
    }
}

std::unique_ptr<BytePattern> makePattern(Pattern pattern, std::uint64_t seed) {
    // Every pattern other than Random yields the text stream, and the seed is then unused.
    if (pattern == Pattern::Random) return std::make_unique<RandomPattern>(seed);
    return std::make_unique<TextPattern>();
}

}  // namespace simulator
