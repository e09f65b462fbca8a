// Dialog units to pixels, with the base units of the dialog's font.
//
// How it works: the base units are measured as the classic dialog manager
// measures them. Base X is the average width of the 52 letters A-Z a-z:
// (extent / 26 + 1) / 2; base Y is the font's height (ascent + descent).
// A horizontal DLU value v becomes MulDiv(v, baseX, 4) pixels and a vertical
// one MulDiv(v, baseY, 8); positions and sizes convert independently.
//
// The Qt backend draws dialogs at 104 dots per inch, the same on every screen:
// the font is sized in points at that resolution (9 pt is 13 px) and the base
// units follow from the font (7 x 13 for the Song font at 13 px). The templates
// were laid out for the classic controls at 96 (9 pt = 12 px, 6 x 12 units),
// where several captions are already tight. Qt's check box is a pixel wider
// than the classic one: at 12 px the text of "自动换行" needs 48 px where its box
// leaves 43, of "自动发送" 48 where 45 are left. At 104 every caption of both
// templates fits its control (a test measures each).
//
// The dialog font 宋体 (SimSun) does not exist on Linux; there DialogFontFamily
// resolves it, and other faces that the font database lacks, to the installed
// Song-style font (AR PL UMing CN), whose Latin letters are half as wide as its
// Chinese characters, as SimSun's are.
//
// Threads: MulDiv and DluToPixels anywhere; MeasureBaseUnits and
// DialogFontFamily on the window thread once the toolkit is started.
#pragma once

#include <string>

#include "platform/toolkit/geometry.h"

namespace platform::toolkit {

struct BaseUnits {
    int x = 0;
    int y = 0;
    friend bool operator==(const BaseUnits&, const BaseUnits&) = default;
};

// a * b / c rounded half away from zero in 64-bit arithmetic; -1 when c is 0
// or the result does not fit in an int.
int MulDiv(int a, int b, int c);

// Base X from the pixel width of "ABC...XYZabc...xyz" (52 letters).
int BaseXFromAlphabetExtent(int extent);

// A rectangle given as x, y, width, height in DLU, in pixels.
Rect DluToPixels(int x, int y, int cx, int cy, BaseUnits units);
Size DluToPixels(int cx, int cy, BaseUnits units);

// The resolution dialogs are drawn at.
inline constexpr int kDialogDpi = 104;

// The pixel size of a font given in points (at kDialogDpi).
int PointsToPixels(int pointSize);

// The font family actually used for face (code page 936), in UTF-8.
std::string DialogFontFamily(const std::string& face);

// The base units of face at pointSize as the toolkit draws it.
BaseUnits MeasureBaseUnits(const std::string& face, int pointSize);

}  // namespace platform::toolkit
