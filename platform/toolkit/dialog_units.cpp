/*
 * Integer conversions from dialog units and points to pixels, all built on MulDiv, which scales in
 * 64 bits and rounds half away from zero.
 */
#include "platform/toolkit/dialog_units.h"

#include <climits>

namespace platform::toolkit {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long divisor = c;
    // A negative divisor is moved onto the product so the rounding below only sees a positive
    // divisor.
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Round half away from zero.
    const long long half = divisor / 2;
    // For example, MulDiv(10, 7, 4) gives (70 + 2) / 4 = 18, and MulDiv(-10, 7, 4) gives (-70 - 2)
    // / 4 = -18.
    const long long result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > INT_MAX || result < -INT_MAX) return -1;
    return static_cast<int>(result);
}

// This is extent / 52 rounded to nearest. For example, an extent of 364 gives 364 / 26 = 14, then
// (14 + 1) / 2 = 7.
int BaseXFromAlphabetExtent(int extent) { return (extent / 26 + 1) / 2; }

Rect DluToPixels(int x, int y, int cx, int cy, BaseUnits units) {
    const int left = MulDiv(x, units.x, 4);
    const int top = MulDiv(y, units.y, 8);
    return {left, top, left + MulDiv(cx, units.x, 4), top + MulDiv(cy, units.y, 8)};
}

Size DluToPixels(int cx, int cy, BaseUnits units) {
    return {MulDiv(cx, units.x, 4), MulDiv(cy, units.y, 8)};
}

// For example, 9 pt gives 9 * 104 / 72 = 13 px.
int PointsToPixels(int pointSize) { return MulDiv(pointSize, kDialogDpi, 72); }

}  // namespace platform::toolkit
