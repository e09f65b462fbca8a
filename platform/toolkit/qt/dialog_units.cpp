#include "platform/toolkit/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>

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
