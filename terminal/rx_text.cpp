#include "terminal/rx_text.h"

namespace {

constexpr bool IsLeadByte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr char Shown(std::uint8_t b) { return b == 0 ? ' ' : static_cast<char>(b); }

}  // namespace

HeldLead DecideHeldLead(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t pendingLead,
                        bool joinHeld) {
    const bool joins = pendingLead != 0 && joinHeld;
    // Whether the last byte is a trail: after a byte that is no lead byte
    // nothing is waiting for a trail, so only the run of lead bytes before
    // the last byte counts; they pair off, each one flipping the state.
    std::uint32_t run = 0;
    while (run + 1 < n && IsLeadByte(bytes[n - 2 - run])) ++run;
    const bool runFromStart = run + 1 == n;
    const bool trail = ((run & 1) != 0) != (runFromStart && joins);
    const std::uint8_t last = bytes[n - 1];
    return {joins, (IsLeadByte(last) && !trail) ? last : std::uint8_t{0}};
}

std::string BuildTextPiece(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t& pendingLead,
                           bool joinHeld) {
    const HeldLead lead = DecideHeldLead(bytes, n, pendingLead, joinHeld);
    std::string piece;
    piece.reserve(n + 1);
    if (lead.joins) piece.push_back(static_cast<char>(pendingLead));
    const std::uint32_t shown = lead.held != 0 ? n - 1 : n;
    for (std::uint32_t i = 0; i < shown; ++i) piece.push_back(Shown(bytes[i]));
    pendingLead = lead.held;
    return piece;
}
