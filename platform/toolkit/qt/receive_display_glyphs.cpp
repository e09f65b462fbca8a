/*
 * Implements GlyphCache. SetFont resets the unhinted metrics, the font list (dialog font first)
 * and the 65,536-entry glyph table. Advance measures one character at a time, and GlyphOf reads
 * the table for code points up to U+FFFF, calling Look on a miss and for all others. Look searches
 * the known fonts, then asks a QTextLayout and records the font Qt picked. Glyph::font indexes
 * that same list, so indices stay valid until the next SetFont.
 */
#include "platform/toolkit/qt/receive_display_glyphs.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace platform::toolkit::detail {

namespace {

QString TextOf(char32_t code) {
    const auto ucs4 = static_cast<char32_t>(code);
    return QString::fromUcs4(&ucs4, 1);
}

}  // namespace

void GlyphCache::SetFont(const QFont& font) {
    font_ = font;
    QFont measured = font;
    measured.setHintingPreference(QFont::PreferNoHinting);
    metrics_ = QFontMetricsF(measured);
    fonts_.assign(1, QRawFont::fromFont(font_));
    glyphs_.assign(0x10000, kUnknown);
}

int GlyphCache::Advance(char32_t code) const {
    // A single QChar is measured without shaping; a string would be shaped.
    const qreal advance = code <= 0xFFFF
                              ? metrics_.horizontalAdvance(QChar(static_cast<char16_t>(code)))
                              : metrics_.horizontalAdvance(TextOf(code));
    // Rounds to 1/64 pixel: an advance of 7.5 px gives 480.
    return static_cast<int>(std::lround(advance * 64));
}

GlyphCache::Glyph GlyphCache::GlyphOf(char32_t code) {
    if (code > 0xFFFF) return Look(code);
    std::uint32_t& known = glyphs_[code];
    if (known == kUnknown) {
        const Glyph glyph = Look(code);
        // Packs the font into the top 8 bits and the glyph index into the low 24: font 2, index
        // 0x1234 gives 0x02001234.
        known = static_cast<std::uint32_t>(glyph.font) << (32 - kFontBits) |
                (glyph.index & ((1u << (32 - kFontBits)) - 1));
    }
    return {known & ((1u << (32 - kFontBits)) - 1), static_cast<int>(known >> (32 - kFontBits))};
}

GlyphCache::Glyph GlyphCache::Look(char32_t code) {
    const QString text = TextOf(code);
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        if (!fonts_[i].supportsCharacter(code)) continue;
        const QList<quint32> glyphs = fonts_[i].glyphIndexesForString(text);
        // Only a font that maps the character to exactly one glyph is used; otherwise the next
        // font is tried.
        if (glyphs.size() == 1) return {glyphs[0], static_cast<int>(i)};
    }
    // None of the fonts met so far has it: Qt's own choice, once.
    QTextLayout layout(text, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // When Qt's layout yields no glyph, glyph 0 of the dialog font is used, and GlyphOf caches
    // that too.
    if (runs.isEmpty() || runs[0].glyphIndexes().isEmpty()) return {0, 0};
    const QRawFont& chosen = runs[0].rawFont();
    auto known = std::find(fonts_.begin(), fonts_.end(), chosen);
    // The list holds at most 256 fonts (kFontBits); past that a new font is not added and the
    // character gets {0, 0}.
    if (known == fonts_.end() && fonts_.size() < (std::size_t{1} << kFontBits)) {
        fonts_.push_back(chosen);
        known = fonts_.end() - 1;
    }
    if (known == fonts_.end()) return {0, 0};
    return {runs[0].glyphIndexes()[0], static_cast<int>(known - fonts_.begin())};
}

}  // namespace platform::toolkit::detail
