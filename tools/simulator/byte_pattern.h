// The generator's byte streams. Both are deterministic, so a test or a
// benchmark can know what the terminal should have received.
//
// text:   lines of 72 printable ASCII characters (0x20..0x7E) and CR LF. Line k
//         starts at the (k mod 95)-th printable character and runs on
//         through the printable set, wrapping, so each line is the one before
//         shifted by one; the stream repeats after 95 lines (7030 bytes).
// random: splitmix64 from the seed; each step gives 8 bytes, least
//         significant byte first. Step: state += 0x9E3779B97F4A7C15;
//         z = state; z = (z ^ z>>30) * 0xBF58476D1CE4E5B9;
//         z = (z ^ z>>27) * 0x94D049BB133111EB; output z ^ z>>31.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/simulator/options.h"

namespace simulator {

class BytePattern {
public:
    virtual ~BytePattern() = default;
    // Writes the next count bytes of the stream to out.
    virtual void fill(char* out, std::size_t count) = 0;
};

class TextPattern final : public BytePattern {
public:
    static constexpr int kLineChars = 72;
    void fill(char* out, std::size_t count) override;

private:
    std::uint64_t line_ = 0;
    int column_ = 0;  // 0..kLineChars+1; the last two are CR and LF
};

class RandomPattern final : public BytePattern {
public:
    explicit RandomPattern(std::uint64_t seed) : state_(seed) {}
    void fill(char* out, std::size_t count) override;

private:
    std::uint64_t next();
    std::uint64_t state_;
    std::uint64_t word_ = 0;
    int bytesLeftInWord_ = 0;
};

std::unique_ptr<BytePattern> makePattern(Pattern pattern, std::uint64_t seed);

}  // namespace simulator
