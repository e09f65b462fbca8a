// The receive display's layout on its own: where lines wrap, that appending
// piece by piece gives the same lines as laying out the whole text at once,
// that the lazily built index agrees with walking the lines one by one, and
// that a line running on for a MiB starts again at fixed places, so a far
// jump lays out only what lies near its target.
// Without metrics the layout is fixed-pitch: 64 units per single-byte
// character, 128 per double-byte one, so widths here count characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/display/receive_display_anchors.h"
#include "platform/toolkit/display/receive_display_layout.h"

namespace {

using platform::toolkit::detail::DisplayBytes;
using platform::toolkit::detail::DisplayLayout;
using platform::toolkit::detail::kAnchorSpacing;
using Pos = DisplayLayout::Pos;

constexpr int kUnit = 64;

// Line starts by walking LineAt from the start: the reference the index must
// agree with.
std::vector<Pos> WalkedStarts(DisplayLayout& layout) {
    std::vector<Pos> starts;
    for (Pos line = 0;;) {
        starts.push_back(line);
        const DisplayLayout::Line current = layout.LineAt(line);
        if (current.last) return starts;
        line = current.next;
    }
}

std::vector<Pos> IndexedStarts(DisplayLayout& layout) {
    std::vector<Pos> starts;
    const std::int64_t count = layout.ExactLineCount();
    for (std::int64_t i = 0; i < count; ++i) starts.push_back(layout.LineStartAt(i));
    return starts;
}

struct Laid {
    DisplayBytes bytes;
    DisplayLayout layout{bytes};
    Laid(const std::string& text, int widthInChars) {
        bytes.Append(text);
        layout.TextReset();
        layout.SetWidth(widthInChars * kUnit);
    }
};

struct WrapCase {
    const char* name;
    std::string text;
    int width;
    std::vector<Pos> starts;
};

TEST(DisplayLayout, WrapsAtBlanksCutsLongWordsAndBreaksAtCrAndLf) {
    const std::vector<WrapCase> cases = {
        {"hex line wraps after blanks", "41 00 42 43 44 45 ", 10, {0, 9}},
        {"blank that does not fit hangs", "abcd efgh", 4, {0, 5}},
        {"run of hanging blanks", "abcd    efgh", 4, {0, 8}},
        {"word longer than the line is cut", "abcdefghij", 4, {0, 4, 8}},
        {"word moves whole to the next line", "ab cdef", 5, {0, 3}},
        {"CR LF, lone CR and lone LF each break", "a\r\nb\rc\nd", 10, {0, 3, 5, 7}},
        {"blank run ending in a break", "abcd  \r\nx", 4, {0, 8}},
        {"trailing break makes an empty last line", "ab\r\n", 10, {0, 4}},
        {"CR at the end breaks for the display", "ab\r", 10, {0, 3}},
        {"empty text has one line", "", 10, {0}},
        {"double-byte characters stay whole", "A啊啊啊啊", 4, {0, 3, 7}},
        {"a character wider than the line gets its own", "啊啊", 1, {0, 2}},
        {"invalid bytes count one each", "\xFF\xFF\xFF", 4, {0, 2}},
        {"tab reaches the next tab stop", "a\tb", 8, {0, 2}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid(c.text, c.width);
        EXPECT_EQ(WalkedStarts(laid.layout), c.starts);
        EXPECT_EQ(IndexedStarts(laid.layout), c.starts);
    }
}

TEST(DisplayLayout, CharacterStepsKeepDoubleByteCharactersAndCrLfWhole) {
    // 啊 = B0 A1; 0x81 0x81 is a character too; 0xFF starts none; 0x81 0x0D is no pair.
    const std::string text = "a啊\r\n\x81\x81\xFF\x81\rz";
    Laid laid(text, 80);
    DisplayLayout& layout = laid.layout;
    const std::vector<Pos> starts = {0, 1, 3, 5, 7, 8, 9, 10, 11};  // the CR LF is one step
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        EXPECT_EQ(layout.NextCharStart(starts[i]), starts[i + 1]) << i;
        EXPECT_EQ(layout.PreviousCharStart(starts[i + 1]), starts[i]) << i;
    }
    EXPECT_EQ(layout.CharStartAtOrBefore(2), 1);  // inside 啊
    EXPECT_EQ(layout.CharStartAtOrBefore(4), 3);  // between CR and LF
    EXPECT_EQ(layout.CharStartAtOrBefore(6), 5);  // inside 81 81
    EXPECT_EQ(layout.CharAt(7).code, platform::kReplacementChar);
    EXPECT_EQ(layout.CharAt(8).code, platform::kReplacementChar);  // 0x81 before a CR: alone
    EXPECT_EQ(layout.CharAt(8).length, 1);

    // A long run of lead bytes: boundaries still follow the pairs from the start.
    Laid leads(std::string(10001, '\x81'), 80);
    EXPECT_EQ(leads.layout.CharStartAtOrBefore(9999), 9998);
    EXPECT_EQ(leads.layout.CharStartAtOrBefore(10000), 10000);
    EXPECT_EQ(leads.layout.PreviousCharStart(10001), 10000);
}

int ReplacementWide(char32_t code) {
    if (code == platform::kReplacementChar) return 3 * kUnit;
    return code < 0x80 ? kUnit : 2 * kUnit;
}

// Random text from pieces that stress the tail: blanks, breaks split between
// appends, lead bytes, lone trails, invalid bytes, long words.
std::string RandomText(std::mt19937& random, std::size_t size) {
    static const std::vector<std::string> tokens = {
        "41 ", "0D ",  "word ",     "  ",   "\t",   "\r\n", "\r",
        "\n",  "啊",   "\x81",      "\xA1", "\xFF", "\x80", "abcdefghijklmnopqrstuvwxyz",
        "x",   "\x01", "\xB0\xA1 ", "     "};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::string text;
    while (text.size() < size) text += tokens[pick(random)];
    return text;
}

TEST(DisplayLayout, AppendingPiecesGivesTheSameLinesAsTheWholeText) {
    std::mt19937 random(20240611);
    for (const int width : {1, 7, 40}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const std::string text = RandomText(random, 150000);
        DisplayBytes bytes;
        DisplayLayout layout(bytes);
        // U+FFFD wider than a double-byte character: a lead byte that gets its
        // trail later changes the width it takes.
        layout.SetMetrics(ReplacementWide, 8 * kUnit);
        layout.SetWidth(width * kUnit);
        std::uniform_int_distribution<std::size_t> pieceSize(1, 3000);
        std::uniform_int_distribution<int> action(0, 3);
        for (std::size_t at = 0, step = 0; at < text.size(); ++step) {
            const std::size_t n = std::min(pieceSize(random), text.size() - at);
            const Pos oldSize = bytes.Size();
            bytes.Append(std::string_view(text).substr(at, n));
            layout.TextAppended(oldSize);
            at += n;
            // Mostly keep the end wrapped, as the display does after each
            // append; sometimes append lazily.
            if (action(random) != 0) layout.LineIndexOf(bytes.Size());
            if (step % 25 == 0 || at == text.size()) {
                Laid whole(std::string(text, 0, at), width);
                whole.layout.SetMetrics(ReplacementWide, 8 * kUnit);
                ASSERT_EQ(IndexedStarts(layout), WalkedStarts(whole.layout)) << "at " << at;
            }
        }
    }
}

// Appends that end where a line's end is still open: a lead byte whose
// trail comes next (U+FFFD would not fit, the character does), a CR whose LF
// comes next, a run of blanks that goes on. Each is looked at (its end or
// its first line) between the pieces, as the display does.
TEST(DisplayLayout, LinesLeftOpenAtTheEndAreRedoneWhenBytesFollow) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int width;
        bool lookAtEnd;
        std::vector<Pos> starts;
    };
    const std::string almostSegment(32767, 'x');
    const std::vector<Case> cases = {
        {"lead byte, then its trail",
         {"ab\xB0",
          "\xA1"
          "cd"},
         4,
         true,
         {0, 4}},
        {"CR, then its LF", {"ab\r", "\ncd"}, 10, true, {0, 4}},
        {"CR, then no LF", {"ab\r", "cd"}, 10, true, {0, 3}},
        {"blanks going on", {"abcd  ", "  ef"}, 4, true, {0, 8}},
        {"hanging blanks, then a break", {"abcd ", "\r\nx"}, 4, true, {0, 7}},
        {"CR ending the first segment, looked at from the start",
         {almostSegment + "\r", "\nx"},
         40000,
         false,
         {0, 32769}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBytes bytes;
        DisplayLayout layout(bytes);
        layout.SetMetrics(ReplacementWide, 8 * kUnit);
        layout.SetWidth(c.width * kUnit);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            const Pos oldSize = bytes.Size();
            bytes.Append(piece);
            layout.TextAppended(oldSize);
            whole += piece;
            layout.LineStartOf(c.lookAtEnd ? bytes.Size() : 0);
        }
        EXPECT_EQ(IndexedStarts(layout), c.starts);
        EXPECT_EQ(WalkedStarts(layout), c.starts);
    }
}

// A lead byte before a byte that is no trail is a character of its own
// (U+FFFD, two units wide here), whatever the bytes around it.
TEST(DisplayLayout, LeadBytesThatMakeNoPairWrapAsCharactersOfTheirOwn) {
    const std::vector<WrapCase> cases = {
        {"lead before DEL", "\x81\x7F\x81\x7F\x81\x7F", 4, {0, 2, 4}},
        {"lead before a lead that pairs", "\x81\x7F\x81\x81\x40", 3, {0, 2}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid(c.text, c.width);
        EXPECT_EQ(WalkedStarts(laid.layout), c.starts);
        EXPECT_EQ(IndexedStarts(laid.layout), c.starts);
    }
}

// Appends of more than a MiB with breaks in them are wrapped when looked at
// rather than at once; a flood of blanks hangs off one line, however it is
// appended. Either way the lines are those of the whole text.
TEST(DisplayLayout, LargeAppendsAndBlankFloodsGiveTheLinesOfTheWholeText) {
    std::mt19937 random(3);
    const std::string blanks(3 << 20, ' ');
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"large appends with breaks",
         {RandomText(random, 1000), RandomText(random, 1300000), RandomText(random, 1200000)}},
        {"a flood of blanks", {"abcd", blanks.substr(0, 5000), blanks, "  ", "x\r\ny"}},
    };
    for (const auto& [name, pieces] : cases) {
        SCOPED_TRACE(name);
        DisplayBytes bytes;
        DisplayLayout layout(bytes);
        layout.SetMetrics(ReplacementWide, 8 * kUnit);
        layout.SetWidth(40 * kUnit);
        std::string whole;
        for (const std::string& piece : pieces) {
            const Pos oldSize = bytes.Size();
            bytes.Append(piece);
            layout.TextAppended(oldSize);
            whole += piece;
            layout.LineStartOf(bytes.Size());  // the end is shown after each
        }
        Laid laid(whole, 40);
        laid.layout.SetMetrics(ReplacementWide, 8 * kUnit);
        EXPECT_EQ(IndexedStarts(layout), WalkedStarts(laid.layout));
    }
}

// A last line that spans many segments is redone on each append: blanks
// hanging off it, appended a little at a time (a flood of NUL in the text
// view), and a line wider than a segment that wraps back before the old end
// once a word no longer fits. The line of every position, looked up after
// each append, is the line of the whole text.
TEST(DisplayLayout, AnOpenLastLineAcrossSegmentsGivesTheLinesOfTheWholeText) {
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "x ";
    wide += std::string(80000, 'z');  // the line [0, 120000) fits in 130000 characters
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int width;
    };
    std::vector<std::string> blankPieces = {"abcd"};
    for (int i = 0; i < 150; ++i) blankPieces.emplace_back(1000, ' ');
    blankPieces.insert(blankPieces.end(), {"x", std::string(70000, ' '), "\r\n", "y"});
    const std::vector<Case> cases = {
        {"blanks appended a little at a time", blankPieces, 40},
        {"a wide line wrapping back before the old end", {wide, std::string(20000, 'z')}, 130000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBytes bytes;
        DisplayLayout layout(bytes);
        layout.SetWidth(c.width * kUnit);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            const Pos oldSize = bytes.Size();
            bytes.Append(piece);
            layout.TextAppended(oldSize);
            whole += piece;
            layout.LineStartOf(bytes.Size());  // the end is shown after each
            Laid laid(whole, c.width);
            const std::vector<Pos> starts = WalkedStarts(laid.layout);
            for (Pos pos = 0; pos <= bytes.Size(); pos += 997) {
                const Pos expected = *(std::upper_bound(starts.begin(), starts.end(), pos) - 1);
                ASSERT_EQ(layout.LineStartOf(pos), expected) << "at " << pos << " of " << whole.size();
            }
            ASSERT_EQ(IndexedStarts(layout), starts) << "of " << whole.size();
        }
    }
}

// A CR LF whose CR ends one segment and whose LF starts the next is one
// break, also when the second segment is wrapped first, from the breaks
// recorded before it.
TEST(DisplayLayout, ACrLfAcrossSegmentsIsOneBreak) {
    const std::string text = std::string(32767, 'x') + "\r\n" + std::string(40000, 'y');
    Laid lazy(text, 10);
    lazy.layout.LineStartOf(50000);
    Laid walked(text, 10);
    EXPECT_EQ(IndexedStarts(lazy.layout), WalkedStarts(walked.layout));
}

TEST(DisplayLayout, IndexQueriesInAnyOrderAgreeWithWalkingTheLines) {
    std::mt19937 random(7);
    std::string text = RandomText(random, 40000);
    text += std::string(100000, 'h');  // one long unbroken stretch across segments
    text += RandomText(random, 60000);
    Laid laid(text, 30);
    DisplayLayout walked = laid.layout;  // same bytes, an index of its own
    const std::vector<Pos> starts = WalkedStarts(walked);
    std::uniform_int_distribution<Pos> anyPos(0, static_cast<Pos>(text.size()));
    for (int i = 0; i < 300; ++i) {
        const Pos pos = anyPos(random);
        const auto after = std::upper_bound(starts.begin(), starts.end(), pos);
        const Pos expectedStart = *(after - 1);
        const std::int64_t expectedIndex = after - starts.begin() - 1;
        ASSERT_EQ(laid.layout.LineStartOf(pos), expectedStart) << pos;
        if (i % 3 == 0) {
            // A line number is exact once the text before it has been wrapped.
            laid.layout.ExactLineCount();
            ASSERT_EQ(laid.layout.LineIndexOf(pos), expectedIndex) << pos;
            ASSERT_EQ(laid.layout.LineStartAt(expectedIndex), expectedStart);
        }
        const Pos previous = expectedIndex == 0 ? -1 : starts[expectedIndex - 1];
        ASSERT_EQ(laid.layout.PreviousLineStart(expectedStart), previous);
    }
    EXPECT_EQ(laid.layout.ExactLineCount(), static_cast<std::int64_t>(starts.size()));
}

TEST(DisplayLayout, LineCountIsEstimatedBeforeWrappingAndExactAfter) {
    std::string hex;
    for (int i = 0; i < 300000; ++i) hex += "4F ";
    Laid laid(hex, 30);  // 10 bytes of HEX per line
    const std::int64_t estimate = laid.layout.LineCount();
    EXPECT_FALSE(laid.layout.IsWrapped(static_cast<Pos>(hex.size())));
    EXPECT_NEAR(static_cast<double>(estimate), 30000.0, 3000.0);
    EXPECT_EQ(laid.layout.LineIndexOf(static_cast<Pos>(hex.size())), 29999);
    EXPECT_EQ(laid.layout.LineCount(), 30000);
    // A new width forgets the wrapping and redoes it on demand.
    laid.layout.SetWidth(60 * kUnit);
    EXPECT_FALSE(laid.layout.IsWrapped(0));
    EXPECT_EQ(laid.layout.ExactLineCount(), 15000);
}

TEST(DisplayLayout, ShowingTheEndWrapsOnlyFromTheLastHardBreak) {
    std::string hex;
    for (int i = 0; i < 100000; ++i) hex += "4F ";
    DisplayBytes bytes;
    DisplayLayout layout(bytes);
    // The break arrives as a lone CR at the end of one piece, known to be a
    // break only when the next piece does not start with LF.
    for (const std::string& piece : {hex, std::string("\r"), hex}) {
        const Pos oldSize = bytes.Size();
        bytes.Append(piece);
        layout.TextAppended(oldSize);
    }
    layout.SetWidth(30 * kUnit);
    EXPECT_EQ(layout.LineStartOf(bytes.Size()), bytes.Size() - 30);
    const Pos line1000 = static_cast<Pos>(hex.size()) + 1 + 30 * 1000;  // of the second part
    EXPECT_EQ(layout.LineIndexOf(bytes.Size()) - layout.LineIndexOf(line1000), 8999);
    EXPECT_FALSE(layout.IsWrapped(0));  // nothing before the CR was needed
    EXPECT_FALSE(layout.IsWrapped(static_cast<Pos>(hex.size()) / 2));
}

constexpr Pos kMiB = Pos{1} << 20;

std::string HexTokens(std::size_t size) {
    std::string hex;
    for (int i = 0; hex.size() < size; ++i) {
        const char* digits = "0123456789ABCDEF";
        hex += {digits[(i >> 4) & 15], digits[i & 15], ' '};
    }
    hex.resize(size);
    return hex;
}

// Where a line that has run on for a MiB starts again: at the first word
// start after the MiB mark, else where a long word can be cut; not after a
// line end in the MiB before, nor before one, nor among blanks or lead bytes
// only. Lines of 30 characters: without an anchor the line holding the mark
// starts at 1048560 (30 x 34952) where nothing broke the text before.
TEST(DisplayLayout, ALineRunningOnForAMiBStartsAgainAtTheSamePlaces) {
    const Pos b = kAnchorSpacing;
    ASSERT_EQ(b, kMiB);
    const std::string x(static_cast<std::size_t>(b), 'x');
    const std::string tail(6000, 'x');
    struct Case {
        const char* name;
        std::string text;
        Pos probe;
        Pos lineStart;
    };
    const std::vector<Case> cases = {
        {"a long word is cut at the mark", x + tail, b + 5, b},
        {"HEX starts again at the first word start", HexTokens(b + 6000), b + 5, b + 2},
        {"a line end in the MiB before", x.substr(100) + "\n" + tail, b + 5, b - 9},
        {"a line end before the anchor", x + "ab\rcd" + tail, b + 1, b - 16},
        {"only blanks after the mark", x.substr(2) + std::string(5000, ' ') + "yy", b + 100,
         b - 16},
        {"only lead bytes after the mark", x.substr(1000) + std::string(6000, '\x81'), b + 5,
         b - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid(c.text, 30);
        EXPECT_EQ(laid.layout.LineStartOf(c.probe), c.lineStart);
        Laid walked(c.text, 30);
        const std::vector<Pos> starts = WalkedStarts(walked.layout);
        EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), c.lineStart));
        EXPECT_EQ(IndexedStarts(laid.layout), starts);
    }
}

// A jump to the end, the middle or a line number of 16 MiB without line
// ends lays out about a MiB around each target, not the text before it, and
// the lines there are the lines met walking from the start.
TEST(DisplayLayout, AFarJumpLaysOutOnlyNearItsTarget) {
    const std::string letters = [] {
        std::string text(static_cast<std::size_t>(16 * kMiB), ' ');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
        return text;
    }();
    for (const std::string& text : {HexTokens(static_cast<std::size_t>(16 * kMiB)), letters}) {
        SCOPED_TRACE(text.substr(0, 6));
        const Pos size = static_cast<Pos>(text.size());
        Laid laid(text, 30);
        DisplayLayout& layout = laid.layout;
        auto cost = [&layout, before = layout.BytesLaidOut()]() mutable {
            const std::int64_t bytes = layout.BytesLaidOut() - before;
            before = layout.BytesLaidOut();
            return bytes;
        };
        const Pos end = layout.LineStartOf(size);
        EXPECT_LT(cost(), 3 * kMiB);
        const Pos middle = layout.LineStartOf(size / 2 + 7);
        const Pos beforeMiddle = layout.PreviousLineStart(middle);
        EXPECT_LT(cost(), 3 * kMiB);
        const Pos third = layout.LineStartAt(layout.LineCount() / 3);
        EXPECT_LT(cost(), 6 * kMiB);

        Laid walked(text, 30);
        const std::vector<Pos> starts = WalkedStarts(walked.layout);
        EXPECT_EQ(end, starts.back());
        const auto at = std::lower_bound(starts.begin(), starts.end(), middle);
        ASSERT_TRUE(at != starts.end() && *at == middle);
        EXPECT_EQ(*(at - 1), beforeMiddle);
        for (int i = 1; i < 40; ++i) ASSERT_EQ(layout.LineAt(*(at + i - 1)).next, *(at + i)) << i;
        EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), third));
        EXPECT_EQ(layout.ExactLineCount(), static_cast<std::int64_t>(starts.size()));
    }
}

// Appends that end inside an anchor's window leave it open; the lines are
// those of the whole text, whatever was looked at between the pieces.
TEST(DisplayLayout, AnAnchorDecidedByLaterBytesGivesTheLinesOfTheWholeText) {
    const Pos b = kAnchorSpacing;
    const std::string hex = HexTokens(static_cast<std::size_t>(b + 9000));
    const std::string x(static_cast<std::size_t>(b + 9000), 'x');
    std::string blanks = x.substr(0, static_cast<std::size_t>(b - 2)) + std::string(3000, ' ');
    blanks += "yz" + std::string(8000, 'w');
    struct Case {
        const char* name;
        const std::string& text;
        std::vector<Pos> cuts;  // where the pieces end
    };
    const std::vector<Case> cases = {
        {"a long word", x, {b - 3, b, b + 1, b + 10, b + 4095, b + 4096, b + 4200}},
        {"HEX", hex, {b + 1, b + 2, b + 3, b + 4000}},
        {"blanks, then a word", blanks, {b - 1, b + 5, b + 2998, b + 2999, b + 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBytes bytes;
        DisplayLayout layout(bytes);
        layout.SetWidth(30 * kUnit);
        std::vector<Pos> cuts = c.cuts;
        cuts.push_back(static_cast<Pos>(c.text.size()));
        for (const Pos cut : cuts) {
            const Pos oldSize = bytes.Size();
            bytes.Append(std::string_view(c.text).substr(static_cast<std::size_t>(oldSize),
                                                         static_cast<std::size_t>(cut - oldSize)));
            layout.TextAppended(oldSize);
            layout.LineStartOf(bytes.Size());  // the end is shown after each
            Laid whole(c.text.substr(0, static_cast<std::size_t>(cut)), 30);
            for (Pos pos = b - 200; pos <= cut; pos += 7)
                ASSERT_EQ(layout.LineStartOf(pos), whole.layout.LineStartOf(pos))
                    << "at " << pos << " of " << cut;
        }
        Laid whole(c.text, 30);
        EXPECT_EQ(IndexedStarts(layout), WalkedStarts(whole.layout));
    }
}

}  // namespace
