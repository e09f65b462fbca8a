// The text view's piece of one read, with double-byte characters of code
// page 936 kept whole across reads.
//
// A lead byte (0x81..0xFE) that ends a read, and is not itself the trail of
// the lead before it, is held back; the next read begins with it when that
// read comes less than 1000 ms after the one that held it, otherwise it is
// dropped (the HEX view showed it with its own read). Zero bytes show as
// blanks; every other byte passes unchanged. 0x80 and 0xFF are never held.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kHeldLeadLifetimeMs = 1000;

// Builds the piece for bytes[0..n) (n > 0); pendingLead is the held byte
// (0: none) on entry and the newly held byte on return. joinHeld: the read
// came soon enough for a held byte to lead it.
std::string BuildTextPiece(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t& pendingLead,
                           bool joinHeld);
