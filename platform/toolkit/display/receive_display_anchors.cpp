#include "platform/toolkit/display/receive_display_anchors.h"

#include <algorithm>

#include "platform/codepage/codepage.h"

namespace platform::toolkit::detail {

namespace {

bool IsBlank(unsigned char b) { return b == ' ' || b == '\t'; }

}  // namespace

std::int64_t FindAnchor(const DisplayBytes& bytes, std::int64_t boundary) {
    const std::int64_t size = bytes.Size();
    const std::int64_t end = std::min(size, boundary + kAnchorWindow);
    // A byte that is neither a lead byte nor a blank before a non-blank: the
    // non-blank starts a character, inside a word.
    std::int64_t cut = kNoAnchor;
    unsigned char before = bytes.At(boundary - 1);
    for (std::int64_t p = boundary; p < end; ++p) {
        const unsigned char b = bytes.At(p);
        if (b == '\r' || b == '\n') return kNoAnchor;
        if (!IsBlank(b)) {
            if (IsBlank(before)) return p;
            if (cut < 0 && !platform::isCp936LeadByte(before)) cut = p;
        }
        before = b;
    }
    // A word start may still come within the window.
    if (end < boundary + kAnchorWindow) return kAnchorOpen;
    return cut;
}

}  // namespace platform::toolkit::detail
