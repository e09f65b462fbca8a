// Where a line that has run on without a line end is made to start again,
// so that wrapping anywhere in a text of gigabytes begins near where it is
// wanted instead of at the last line end (the HEX view has none at all).
// Toolkit-internal; no Qt.
//
// The rule, a function of the bytes alone (not of the width, not of what
// was looked at before):
// - Every kAnchorSpacing bytes of the text is a boundary. A boundary whose
//   kAnchorSpacing bytes before it hold no CR or LF may hold an anchor: the
//   first word start at or after it (a character after a blank) within
//   kAnchorWindow bytes; with none there, the first character start after a
//   non-blank (a long word is cut there, as a word longer than a line is).
// - No anchor when a CR or LF comes before the anchor in the window (the
//   line ends there anyway), or when the window holds only blanks or runs
//   of lead bytes (where character starts are not known from nearby bytes).
// - The layout starts a line at each anchor: a line that would run across
//   one ends there, so a line longer than the spacing shows one short row
//   per kAnchorSpacing bytes, always the same ones.
#pragma once

#include <cstdint>

#include "platform/toolkit/display/receive_display_bytes.h"

namespace platform::toolkit::detail {

inline constexpr int kAnchorBits = 20;
inline constexpr std::int64_t kAnchorSpacing = std::int64_t{1} << kAnchorBits;
inline constexpr std::int64_t kAnchorWindow = 4096;
inline constexpr std::int64_t kNoAnchor = -1;
// The window is not all there yet: bytes still to come decide.
inline constexpr std::int64_t kAnchorOpen = -2;

// The anchor at or after boundary (a multiple of kAnchorSpacing, inside the
// text), from the bytes of the window alone; the caller has checked that
// the bytes before the boundary hold no CR or LF. A position, kNoAnchor or
// kAnchorOpen.
std::int64_t FindAnchor(const DisplayBytes& bytes, std::int64_t boundary);

}  // namespace platform::toolkit::detail
