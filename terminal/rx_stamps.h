// Time stamps at the starts of the receive display's lines.
//
// A stamp is kept as its kind and one 32-bit value (rx_store.h): the clock
// time of day in milliseconds, or the milliseconds since the previous
// stamped line; its text is made again each time the display reads it, so a
// stamp costs a record, never a copy of its text. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class StampKind : std::uint8_t {
    None,   // no stamps: the display as the window's design shows it
    Clock,  // "[15:30:00.125] "
    Since,  // "[+0.125] ": since the first byte of the previous stamped line
};
inline constexpr int kStampKindCount = 3;

// The time of one read: what both kinds of stamp are made from.
struct ReadTime {
    std::uint32_t clockMs = 0;  // platform::clockMs at the read
    std::uint32_t msOfDay = 0;  // platform::localMsOfDay at the read
};

// The longest stamp text: "[+4294967.295] ".
inline constexpr std::size_t kMaxStampLength = 15;

// The text of a stamp of kind (not None) with its value.
std::string StampText(StampKind kind, std::uint32_t value);
