// What drawing a character of the receive display costs once and never
// again: its advance, its glyph and the font that has it. Toolkit-internal
// (Qt-facing).
//
// Qt's text drawing itemizes, shapes and looks up fallback fonts for every
// string on every paint, and measuring a character that the dialog font
// lacks (Chinese, control pictures, replacement characters) loads its glyph
// from the fallback font. Here both happen once per character:
// - Advances come from the font's metrics with hinting off: Qt's FreeType
//   engine hints vertically only, so the advances are the same, and
//   measuring without hinting is several times faster. The display draws
//   each glyph at the sum of the advances before it, so wrapping and
//   painting agree whatever the metrics.
// - A glyph comes from the first of the fonts met so far that has the
//   character: the dialog font first, then the fallback fonts in the order
//   Qt chose them; only a character that none of them has asks Qt (one
//   single-character layout), which adds the font Qt picks. Glyphs are
//   drawn with the fonts as set (hinting included), in runs, unshaped.
// Code points above U+FFFF are looked up every time (code page 936 has
// none). Window thread only.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <cstdint>
#include <vector>

namespace platform::toolkit::detail {

class GlyphCache {
public:
    struct Glyph {
        std::uint32_t index;
        int font;  // into Font()
    };

    // Forgets everything learnt for the previous font.
    void SetFont(const QFont& font);
    // The advance of the character in 1/64 pixel.
    int Advance(char32_t code) const;
    Glyph GlyphOf(char32_t code);
    const QRawFont& Font(int font) const { return fonts_[static_cast<std::size_t>(font)]; }

private:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
    static constexpr int kFontBits = 8;  // a glyph index keeps the low 24 bits

    Glyph Look(char32_t code);

    QFont font_;
    QFontMetricsF metrics_{QFont()};  // of font_ without hinting
    std::vector<QRawFont> fonts_;
    std::vector<std::uint32_t> glyphs_;  // by code point: font << 24 | glyph, or kUnknown
};

}  // namespace platform::toolkit::detail
