#include "terminal/rx_text.h"

namespace {

constexpr bool IsLeadByte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr char Shown(std::uint8_t b) { return b == 0 ? ' ' : static_cast<char>(b); }

}  // namespace

std::string BuildTextPiece(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t& pendingLead,
                           bool joinHeld) {
    std::string piece;
    piece.reserve(n + 1);
    bool trail = false;
    if (pendingLead != 0 && joinHeld) {
        piece.push_back(static_cast<char>(pendingLead));
        trail = true;
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        std::uint8_t b = bytes[i];
        piece.push_back(Shown(b));
        if (trail)
            trail = false;
        else if (IsLeadByte(b))
            trail = true;
    }
    std::uint8_t last = bytes[n - 1];
    if (IsLeadByte(last) && !trail) {
        pendingLead = last;
    } else {
        pendingLead = 0;
        piece.push_back(Shown(last));
    }
    return piece;
}
