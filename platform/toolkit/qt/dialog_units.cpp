#include "platform/toolkit/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <climits>

#include "platform/toolkit/qt/fonts.h"
#include "platform/toolkit/qt/text.h"

namespace platform::toolkit {

namespace {

// The Song-style CJK font the set-up installs (fonts-arphic-uming). The
// dialog font 宋体/SimSun is a Windows font; this machine's fontconfig does
// not alias it, and Qt's own fallback would pick a sans-serif Latin font
// (DejaVu Sans) whose metrics are far from SimSun's. At the same pixel size
// this font has SimSun's base units (6 x 12 at 12 px, 7 x 13 at 13 px).
constexpr const char* kSongFallback = "AR PL UMing CN";

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long divisor = c;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Round half away from zero.
    const long long half = divisor / 2;
    const long long result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > INT_MAX || result < -INT_MAX) return -1;
    return static_cast<int>(result);
}

int BaseXFromAlphabetExtent(int extent) { return (extent / 26 + 1) / 2; }

Rect DluToPixels(int x, int y, int cx, int cy, BaseUnits units) {
    const int left = MulDiv(x, units.x, 4);
    const int top = MulDiv(y, units.y, 8);
    return {left, top, left + MulDiv(cx, units.x, 4), top + MulDiv(cy, units.y, 8)};
}

Size DluToPixels(int cx, int cy, BaseUnits units) {
    return {MulDiv(cx, units.x, 4), MulDiv(cy, units.y, 8)};
}

int PointsToPixels(int pointSize) { return MulDiv(pointSize, kDialogDpi, 72); }

std::string DialogFontFamily(const std::string& face) {
    const QString wanted = detail::FromCp936(face);
    if (QFontDatabase::hasFamily(wanted)) return wanted.toStdString();
    return kSongFallback;
}

BaseUnits MeasureBaseUnits(const std::string& face, int pointSize) {
    return detail::BaseUnitsOf(detail::DialogFont(face, pointSize));
}

namespace detail {

QFont DialogFont(const std::string& face, int pointSize) {
    QFont font(QString::fromStdString(DialogFontFamily(face)));
    font.setPixelSize(PointsToPixels(pointSize));
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return {BaseXFromAlphabetExtent(metrics.horizontalAdvance(QString::fromLatin1(kAlphabet))),
            metrics.ascent() + metrics.descent()};
}

}  // namespace detail

}  // namespace platform::toolkit
