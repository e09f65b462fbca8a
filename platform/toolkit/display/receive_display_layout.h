// The receive display's lines: where its text wraps at the present width,
// found lazily, so that huge texts cost only what is looked at or added.
// Toolkit-internal; no Qt (character widths come from a measuring function).
//
// How it works.
// - Characters are code page 936, decoded leniently from a known character
//   start: a lead byte (0x81-0xFE) with a trail that makes a character is one
//   character of two bytes, any other byte one of its own. A position right
//   after a byte that is no lead byte is always a character start, whatever
//   came before, which is how positions are resynchronised.
// - Hard breaks: CR LF, a lone CR or a lone LF each end a line (the bytes
//   stay as given; only the layout treats them alike).
// - Wrapping (LineAt): a line is laid out from its start alone, as an edit
//   control wraps words: characters are added while they fit; the first that
//   does not fit ends the line after the last blank (space or tab), or, with
//   no blank, before that character (a word longer than the line is cut);
//   blanks that do not fit hang past the edge and stay on the line. A line
//   always holds at least one character. A line also ends at an anchor
//   (receive_display_anchors.h): a line that has run on for a MiB without a
//   line end starts again there, at the same bytes whatever the width. A
//   line's end depends only on bytes from its start to one character past
//   its edge (and an anchor's few bytes), so one line costs its own length
//   and nothing else.
// - The index: the text is cut into segments of 32 KiB. Per segment it keeps
//   the start of the line that the segment's first byte lies in, the number
//   of lines that start in it, and the last hard line start in it (kept for
//   any width, found as bytes are added). A segment is wrapped on demand from
//   the nearest known line start before it: the previous wrapped segment's
//   last line, a hard break or an anchor, so wrapping any segment costs at
//   most the anchor spacing and a segment (a far jump in a text of
//   gigabytes without line ends costs about a MiB); its line starts are
//   rebuilt from there when needed and the last few are cached. A segment
//   not yet wrapped counts an estimate (its bytes over the bytes a line
//   holds, at least its hard breaks), so the line count and line numbers
//   are exact where wrapped and estimated elsewhere, and become exact as
//   segments are wrapped.
// - Appending: once the text's end has been wrapped, the index remembers the
//   first line whose end could still change (ending it needed a byte not
//   there yet: the trail of a last lead byte, the LF after a last CR, more
//   of a blank run or of the text). New bytes are wrapped from that line
//   on, so an append costs the new bytes and a line or two, whatever the
//   text's size. An append of more than 1 MiB that holds a hard break is
//   not wrapped at once: its lines are wrapped when looked at, from the last
//   hard break before them (a program's content can grow by gigabytes).
//   Before the end has been wrapped, appending only adds estimates.
// - A new width, new metrics or a change other than an append forget the
//   wrapping; it is redone lazily, from the anchors in a huge unbroken line
//   (the HEX view) as from line ends elsewhere.
//
// Widths are in 1/64 pixel. Positions are 64-bit byte offsets. A line start
// at the text's end exists when the text ends with a hard break (an empty
// last line) or is empty. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/toolkit/display/receive_display_bytes.h"

namespace platform::toolkit::detail {

class DisplayLayout {
public:
    using Pos = std::int64_t;

    struct Char {
        char32_t code;  // U+FFFD for a byte that starts no character
        int length;     // 1 or 2 bytes
    };

    struct Line {
        Pos start;
        Pos contentEnd;  // where the shown characters end (before a break or hanging blanks)
        Pos next;        // the next line's start; the text's size for the last line
        Pos extent;      // bytes looked at to end the line: [start, extent); size + 1 = all
        bool last;       // no line follows
        bool hardBreak;  // ended by CR, LF or CR LF
    };

    using Measure = std::function<int(char32_t)>;

    explicit DisplayLayout(const DisplayBytes& bytes);

    // --- metrics (each forgets the wrapping when it changes something)
    // measure gives a character's advance; control characters included.
    void SetMetrics(Measure measure, int tabStop);
    void SetWidth(int width);  // the room for a line's characters
    int Width() const { return width_; }
    int CharWidth(char32_t code);
    // The advance of c drawn at x (a tab reaches the next tab stop).
    int Advance(Char c, std::int64_t x);

    // --- text changes
    void TextAppended(Pos oldSize);
    void TextReset();

    // --- characters
    Char CharAt(Pos pos) const;
    Pos CharStartAtOrBefore(Pos pos);  // a position inside CR LF falls back to the CR
    Pos NextCharStart(Pos pos);        // CR LF is one step
    Pos PreviousCharStart(Pos pos);
    static bool IsBlank(unsigned char byte) { return byte == ' ' || byte == '\t'; }

    // --- lines
    Line LineAt(Pos start);
    Pos LineStartOf(Pos pos);          // the start of the line that holds pos
    Pos PreviousLineStart(Pos start);  // -1 before the first line
    std::int64_t LineIndexOf(Pos pos);
    Pos LineStartAt(std::int64_t index);
    std::int64_t LineCount();       // estimated where not yet wrapped
    std::int64_t ExactLineCount();  // wraps all
    bool IsWrapped(Pos pos) const;  // whether pos's segment has been wrapped
    // The bytes looked at to lay out lines and find anchors, all told: what
    // a jump or a scroll cost, for tests and the benchmark.
    std::int64_t BytesLaidOut() const { return laidOut_; }

private:
    static constexpr int kSegmentBits = 15;

    struct Segment {
        Pos inStart = -1;    // start of the line holding the segment's first byte; -1 unknown
        Pos hardStart = -1;  // the last hard line start just after a byte of this segment
        std::int32_t hardCount = 0;
        std::int32_t count = 0;  // lines starting here: exact when wrapped, else estimated
        bool wrapped = false;
    };
    struct CachedStarts {
        std::size_t segment;
        std::vector<Pos> starts;
        std::uint64_t used;
    };

    static std::size_t SegmentOf(Pos pos) { return static_cast<std::size_t>(pos >> kSegmentBits); }
    static Pos SegmentStart(std::size_t s) { return static_cast<Pos>(s) << kSegmentBits; }

    static Char CharOf(unsigned char lead, int trail);
    int PairCode(unsigned char lead, unsigned char trail);
    Line Unanchored(Pos start);
    Line Anchored(Line line);
    Pos AnchorOf(std::size_t k);
    Pos AnchorIn(std::size_t s);
    Line Overflow(Pos start, Pos at, Pos softBreak, Pos examined);
    Line HardBreak(Pos start, Pos at) const;
    bool IsFinal(const Line& line) const;

    void ForgetWrapping();
    void AddSegments();
    void ScanHardBreaks(Pos from);
    void HardBreakAt(Pos at);
    std::int32_t Estimate(std::size_t s) const;
    void SetCount(std::size_t s, std::int32_t count);
    std::int64_t Prefix(std::size_t s);
    void EnsureWrapped(std::size_t s);
    void WrapFrom(std::size_t s, Pos line, std::vector<Pos> starts, std::size_t stop,
                  bool closeFirst);
    void CloseSegment(std::size_t s, std::vector<Pos> starts);
    void RewrapTail(Pos oldSize);
    bool HardStartAfter(Pos pos) const;
    void ForgetTail();
    const std::vector<Pos>& StartsOf(std::size_t s);
    const std::vector<Pos>* Cached(std::size_t s);
    void Cache(std::size_t s, std::vector<Pos> starts);
    void DropCacheFrom(std::size_t s);

    const DisplayBytes& bytes_;
    Measure measure_;
    std::array<int, 128> ascii_{};
    // Widths of bytes that are a character of their own wherever they stand
    // (ASCII but CR, LF and tab; 0x80; 0xFF); -1 for the others.
    std::array<int, 256> plain_{};
    std::vector<int> wide_;  // by code point; -1 not yet measured
    static constexpr std::int16_t kUnknownPair = INT16_MIN;
    std::vector<std::int16_t> pairs_;  // by lead and trail byte: PairCode, or kUnknownPair
    int tabStop_ = 8 * 64;
    int width_ = 80 * 64;

    std::vector<Segment> segments_;
    std::vector<std::int64_t> prefix_;  // prefix_[s]: lines starting before segment s
    std::size_t prefixValid_ = 0;       // prefix_[0..prefixValid_] hold
    bool pendingCr_ = false;            // the text ends with a CR whose break is not known yet

    bool tailValid_ = false;   // the end is wrapped and resume_ holds
    Pos lastLine_ = -1;        // the last line's start when the end was wrapped
    std::size_t settled_ = 0;  // while the end is wrapped again: the first segment redone
    Pos resume_ = 0;           // the first line whose end may change when bytes are added

    Pos blankRunFrom_ = 0;  // [blankRunFrom_, blankRunTo_) is known to be blanks
    Pos blankRunTo_ = 0;

    // By boundary: the anchor, kNoAnchor, or kAnchorOpen (not found yet, or
    // not decided until more bytes come).
    std::vector<Pos> anchors_;
    std::int64_t laidOut_ = 0;

    std::vector<CachedStarts> cache_;
    std::uint64_t cacheClock_ = 0;
};

}  // namespace platform::toolkit::detail
