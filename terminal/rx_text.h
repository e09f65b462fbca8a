// The text view's rules for one read, with double-byte characters of code
// page 936 kept whole across reads.
//
// A lead byte (0x81..0xFE) that ends a read, and is not itself the trail of
// the lead before it, is held back; the next read begins with it when that
// read comes less than 1000 ms after the one that held it, otherwise it is
// dropped (the HEX view showed it with its own read). Zero bytes show as
// blanks; every other byte passes unchanged. 0x80 and 0xFF are never held.
//
// So the text view is the received bytes, zeros as blanks, less the held
// bytes that were dropped and the one still held: DecideHeldLead gives what
// a read decides, which is all the receive store records (rx_store.h).
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kHeldLeadLifetimeMs = 1000;

struct HeldLead {
    bool joins;         // the byte held before leads this read's piece (else it is dropped)
    std::uint8_t held;  // this read's last byte, held back; 0: none
};

// What a read of bytes[0..n) (n > 0) does with lead bytes; pendingLead is
// the held byte (0: none); joinHeld: the read came soon enough for it to
// lead the piece.
HeldLead DecideHeldLead(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t pendingLead,
                        bool joinHeld);

// The piece the read adds to the text view; pendingLead is the held byte
// on entry and the newly held byte on return.
std::string BuildTextPiece(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t& pendingLead,
                           bool joinHeld);
