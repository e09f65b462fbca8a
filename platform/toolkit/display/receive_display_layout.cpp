#include "platform/toolkit/display/receive_display_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/display/receive_display_anchors.h"

namespace platform::toolkit::detail {

namespace {

constexpr std::size_t kCachedSegments = 4;
// An append longer than this is not wrapped at once when it holds a hard
// break.
constexpr DisplayLayout::Pos kEagerAppend = DisplayLayout::Pos{1} << 20;
// A run of lead bytes longer than this is resynchronised from its line's
// start instead of from the byte before the run.
constexpr DisplayLayout::Pos kLeadRunLimit = 4096;

bool IsLead(unsigned char b) { return platform::isCp936LeadByte(b); }

// Without metrics: one unit per single-byte character, two per double-byte
// one, as a fixed-pitch font lays them out.
int FixedPitch(char32_t code) { return code < 0x80 ? 64 : 128; }

}  // namespace

DisplayLayout::DisplayLayout(const DisplayBytes& bytes) : bytes_(bytes) {
    SetMetrics(FixedPitch, 8 * 64);
    TextReset();
}

// --- metrics

void DisplayLayout::SetMetrics(Measure measure, int tabStop) {
    measure_ = std::move(measure);
    tabStop_ = std::max(1, tabStop);
    for (std::size_t b = 0; b < ascii_.size(); ++b)
        ascii_[b] = std::max(1, measure_(static_cast<char32_t>(b)));
    plain_.fill(-1);
    for (std::size_t b = 0; b < ascii_.size(); ++b)
        if (b != '\r' && b != '\n' && b != '\t') plain_[b] = ascii_[b];
    wide_.assign(0x10000, -1);
    // 0x80 and 0xFF are characters of one byte wherever they stand.
    for (const int b : {0x80, 0xFF})
        plain_[static_cast<std::size_t>(b)] =
            CharWidth(CharOf(static_cast<unsigned char>(b), -1).code);
    pairs_.assign(std::size_t{0x7E} << 8, kUnknownPair);
    ForgetWrapping();
}

void DisplayLayout::SetWidth(int width) {
    width = std::max(1, width);
    if (width == width_) return;
    width_ = width;
    ForgetWrapping();
}

int DisplayLayout::CharWidth(char32_t code) {
    if (code < 0x80) return ascii_[code];
    if (code > 0xFFFF) return std::max(1, measure_(code));
    int& width = wide_[code];
    if (width < 0) width = std::max(1, measure_(code));
    return width;
}

// What lead followed by trail is: a character of both bytes, of width v
// (v >= 0), or, when they make none, the lead byte alone as a character of
// width ~v (v < 0).
int DisplayLayout::PairCode(unsigned char lead, unsigned char trail) {
    std::int16_t& code = pairs_[static_cast<std::size_t>(lead - 0x81) << 8 | trail];
    if (code == kUnknownPair) {
        const Char c = CharOf(lead, trail);
        const int width = std::min(CharWidth(c.code), 0x7FFF);
        code = static_cast<std::int16_t>(c.length == 2 ? width : ~width);
    }
    return code;
}

int DisplayLayout::Advance(Char c, std::int64_t x) {
    if (c.code == '\t') return static_cast<int>(tabStop_ - x % tabStop_);
    return CharWidth(c.code);
}

// --- characters

DisplayLayout::Char DisplayLayout::CharAt(Pos pos) const {
    const unsigned char b = bytes_.At(pos);
    if (b < 0x80) return {b, 1};
    if (!IsLead(b) || pos + 1 >= bytes_.Size()) return CharOf(b, -1);
    return CharOf(b, bytes_.At(pos + 1));
}

// The character that lead starts, with trail after it (-1: none).
DisplayLayout::Char DisplayLayout::CharOf(unsigned char lead, int trail) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const DecodedChar c =
        platform::decodeCp936Char(std::string_view(pair, trail < 0 || !IsLead(lead) ? 1 : 2));
    return {c.codepoint, static_cast<int>(c.length)};
}

DisplayLayout::Pos DisplayLayout::CharStartAtOrBefore(Pos pos) {
    const Pos size = bytes_.Size();
    if (pos <= 0) return 0;
    if (pos >= size) return size;
    if (bytes_.At(pos - 1) == '\r' && bytes_.At(pos) == '\n') return pos - 1;
    Pos from = pos;
    while (from > 0 && IsLead(bytes_.At(from - 1)) && pos - from < kLeadRunLimit) --from;
    if (from > 0 && IsLead(bytes_.At(from - 1))) from = LineStartOf(pos);
    for (Pos at = from;;) {
        const Pos next = at + CharAt(at).length;
        if (next > pos) return at;
        at = next;
    }
}

DisplayLayout::Pos DisplayLayout::NextCharStart(Pos pos) {
    const Pos size = bytes_.Size();
    if (pos >= size) return size;
    if (bytes_.At(pos) == '\r' && pos + 1 < size && bytes_.At(pos + 1) == '\n') return pos + 2;
    return pos + CharAt(pos).length;
}

DisplayLayout::Pos DisplayLayout::PreviousCharStart(Pos pos) {
    if (pos <= 0) return 0;
    if (pos >= 2 && bytes_.At(pos - 2) == '\r' && bytes_.At(pos - 1) == '\n') return pos - 2;
    return CharStartAtOrBefore(pos - 1);
}

// --- one line

DisplayLayout::Line DisplayLayout::LineAt(Pos start) {
    const Line line = Anchored(Unanchored(start));
    laidOut_ += std::min(line.extent, bytes_.Size()) - start;
    return line;
}

// Ends the line at the first anchor after its start, if it would run across
// one. A boundary whose anchor the bytes still to come decide leaves the
// line open (not final), as it may yet be cut there.
DisplayLayout::Line DisplayLayout::Anchored(Line line) {
    const Pos start = line.start;
    for (std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(start >> kAnchorBits));
         static_cast<Pos>(k) << kAnchorBits < line.next; ++k) {
        const Pos boundary = static_cast<Pos>(k) << kAnchorBits;
        if (boundary + kAnchorWindow <= start) continue;  // its anchor is behind the start
        const Pos anchor = AnchorOf(k);
        if (anchor == kAnchorOpen) {
            line.extent = bytes_.Size() + 1;
            return line;
        }
        if (anchor > start && anchor < line.next)
            return {start, std::min(line.contentEnd, anchor), anchor, anchor + 1, false, false};
    }
    return line;
}

// The anchor of boundary k, kept once the bytes have decided it.
DisplayLayout::Pos DisplayLayout::AnchorOf(std::size_t k) {
    Pos& anchor = anchors_[k];
    if (anchor != kAnchorOpen) return anchor;
    const Pos boundary = static_cast<Pos>(k) << kAnchorBits;
    const std::size_t first = SegmentOf(boundary - kAnchorSpacing);
    bool broken = false;
    for (std::size_t s = first; s < SegmentOf(boundary) && !broken; ++s)
        broken = segments_[s].hardCount > 0;
    const Pos found = broken ? kNoAnchor : FindAnchor(bytes_, boundary);
    laidOut_ += broken ? 0 : std::min(kAnchorWindow, bytes_.Size() - boundary);
    anchor = found;
    return found;
}

// The line at start as the width and the breaks alone make it.
DisplayLayout::Line DisplayLayout::Unanchored(Pos start) {
    const Pos size = bytes_.Size();
    std::int64_t x = 0;
    Pos softBreak = -1;  // just after the last blank: where the line may wrap
    Pos p = start;
    // An empty line ended by a break (floods of CR or LF) needs no more.
    if (p < size && (bytes_.At(p) == '\r' || bytes_.At(p) == '\n')) return HardBreak(start, p);
    while (p < size) {
        // Printable ASCII, blanks and double-byte characters, the bulk of any
        // view, within one chunk.
        const std::string_view span = bytes_.Span(p);
        const auto* data = reinterpret_cast<const unsigned char*>(span.data());
        const int* plain = plain_.data();
        const std::int64_t limit = width_;
        std::size_t i = 0;
        for (; i < span.size(); ++i) {
            const unsigned char b = data[i];
            int w = plain[b];
            if (w < 0) {
                // A lead byte whose trail is in the span: a double-byte
                // character, or a character of its own when they make none.
                if (!IsLead(b) || i + 1 == span.size()) break;
                w = PairCode(b, data[i + 1]);
                const int length = w >= 0 ? 2 : 1;
                w = w >= 0 ? w : ~w;
                if (x + w > limit) {
                    const Pos at = p + static_cast<Pos>(i);
                    if (at > start) return Overflow(start, at, softBreak, at + length);
                }
                x += w;
                i += static_cast<std::size_t>(length - 1);
                continue;
            }
            if (x + w > limit) {
                const Pos at = p + static_cast<Pos>(i);
                if (at > start) return Overflow(start, at, softBreak, at + 1);
            }
            x += w;
            softBreak = b == ' ' ? p + static_cast<Pos>(i) + 1 : softBreak;
        }
        p += static_cast<Pos>(i);
        if (i == span.size()) continue;

        const unsigned char b = data[i];
        if (b == '\r' || b == '\n') return HardBreak(start, p);
        const Char c = CharAt(p);
        // A lead byte at the very end may still get its trail.
        const Pos examined = (IsLead(b) && p + 1 == size) ? size + 1 : p + c.length;
        const int w = Advance(c, x);
        if (x + w > width_ && p > start) return Overflow(start, p, softBreak, examined);
        x += w;
        p += c.length;
        if (b == '\t') softBreak = p;
    }
    return {start, size, size, size + 1, true, false};
}

DisplayLayout::Line DisplayLayout::Overflow(Pos start, Pos at, Pos softBreak, Pos examined) {
    const Pos size = bytes_.Size();
    if (!IsBlank(bytes_.At(at))) {
        if (softBreak > start) return {start, softBreak, softBreak, examined, false, false};
        return {start, at, at, examined, false, false};
    }
    // A line that hangs a long run of blanks is laid out again on every
    // append at its end; the part of the run already seen is not scanned
    // again (bytes before the end never change while the layout holds).
    Pos after = at;
    if (at >= blankRunFrom_ && at <= blankRunTo_) after = blankRunTo_;
    while (after < size && IsBlank(bytes_.At(after))) ++after;
    if (at < blankRunFrom_ || at > blankRunTo_) blankRunFrom_ = at;
    blankRunTo_ = after;
    if (after == size) return {start, at, size, size + 1, true, false};
    const unsigned char b = bytes_.At(after);
    if (b == '\r' || b == '\n') {
        Line line = HardBreak(start, after);
        line.contentEnd = at;
        return line;
    }
    return {start, at, after, after + 1, false, false};
}

DisplayLayout::Line DisplayLayout::HardBreak(Pos start, Pos at) const {
    const Pos size = bytes_.Size();
    if (bytes_.At(at) == '\n') return {start, at, at + 1, at + 1, false, true};
    if (at + 1 == size) return {start, at, size, size + 1, false, true};  // its LF may follow
    if (bytes_.At(at + 1) == '\n') return {start, at, at + 2, at + 2, false, true};
    return {start, at, at + 1, at + 2, false, true};
}

// A line whose end was decided by bytes that are all there keeps it whatever
// is appended; one that looked past the end (a lead byte or a CR as the last
// byte, blanks or text up to the end) may change.
bool DisplayLayout::IsFinal(const Line& line) const { return line.extent <= bytes_.Size(); }

// --- segments

void DisplayLayout::TextReset() {
    blankRunFrom_ = blankRunTo_ = 0;
    segments_.clear();
    prefix_.clear();
    anchors_.clear();
    pendingCr_ = false;
    AddSegments();
    ScanHardBreaks(0);
    ForgetWrapping();
}

void DisplayLayout::TextAppended(Pos oldSize) {
    const std::size_t oldLast = segments_.size() - 1;
    AddSegments();
    ScanHardBreaks(pendingCr_ ? oldSize - 1 : oldSize);
    for (std::size_t s = oldLast; s < segments_.size(); ++s)
        if (!segments_[s].wrapped) SetCount(s, Estimate(s));
    if (!tailValid_) return;
    // A large append with a hard break in it leaves its lines to be wrapped
    // when they are looked at, from the last break before them: wrapping
    // them all now would cost every byte of it for lines nobody may see.
    if (bytes_.Size() - oldSize > kEagerAppend && HardStartAfter(resume_)) return ForgetTail();
    RewrapTail(oldSize);
}

bool DisplayLayout::HardStartAfter(Pos pos) const {
    for (std::size_t s = segments_.size(); s-- > SegmentOf(pos);)
        if (segments_[s].hardStart > pos) return true;
    return false;
}

// Unwraps from the segment of the first line that may change; the line
// starts before it stay.
void DisplayLayout::ForgetTail() {
    const std::size_t r = SegmentOf(resume_);
    for (std::size_t t = r; t < segments_.size(); ++t) {
        segments_[t].wrapped = false;
        if (t > r) segments_[t].inStart = -1;
        SetCount(t, Estimate(t));
    }
    DropCacheFrom(r);
    tailValid_ = false;
}

void DisplayLayout::ForgetWrapping() {
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        Segment& segment = segments_[s];
        segment.wrapped = false;
        segment.inStart = s == 0 ? 0 : -1;
        segment.count = Estimate(s);
    }
    prefixValid_ = 0;
    tailValid_ = false;
    cache_.clear();
}

void DisplayLayout::AddSegments() {
    const std::size_t wanted = SegmentOf(bytes_.Size()) + 1;
    while (segments_.size() < wanted) {
        segments_.emplace_back();
        SetCount(segments_.size() - 1, Estimate(segments_.size() - 1));
    }
    prefix_.resize(segments_.size() + 1);
    anchors_.resize(static_cast<std::size_t>(bytes_.Size() >> kAnchorBits) + 1, kAnchorOpen);
}

void DisplayLayout::ScanHardBreaks(Pos from) {
    const Pos size = bytes_.Size();
    pendingCr_ = false;
    for (Pos p = std::max<Pos>(from, 0); p < size;) {
        const std::string_view span = bytes_.Span(p);
        const char* begin = span.data();
        const char* end = begin + span.size();
        // memchr skips the long stretches without breaks (the HEX view has
        // none); the next LF and the next CR are each looked for again only
        // once passed. Breaks right after a break (a flood) are taken one
        // byte after another.
        const auto find = [end](const char* after, char c) {
            const void* found = std::memchr(after, c, static_cast<std::size_t>(end - after));
            return found ? static_cast<const char*>(found) : end;
        };
        const char* lf = find(begin, '\n');
        const char* cr = find(begin, '\r');
        for (const char* next = std::min(lf, cr); next != end; next = std::min(lf, cr)) {
            do {
                HardBreakAt(p + (next - begin));
                ++next;
            } while (next != end && (*next == '\n' || *next == '\r'));
            if (lf < next) lf = find(next, '\n');
            if (cr < next) cr = find(next, '\r');
        }
        p += static_cast<Pos>(span.size());
    }
}

// Records the line that the CR or LF at `at` starts after it; a CR at the
// end waits for what follows.
void DisplayLayout::HardBreakAt(Pos at) {
    if (bytes_.At(at) == '\r') {
        if (at + 1 == bytes_.Size()) {
            pendingCr_ = true;
            return;
        }
        if (bytes_.At(at + 1) == '\n') return;  // the LF ends the line
    }
    Segment& segment = segments_[SegmentOf(at)];
    segment.hardStart = at + 1;
    ++segment.hardCount;
}

std::int32_t DisplayLayout::Estimate(std::size_t s) const {
    const Pos bytes = std::clamp<Pos>(bytes_.Size() - SegmentStart(s), 0, SegmentStart(1));
    const Pos perLine = std::max<Pos>(1, width_ / std::max(1, ascii_['0']));
    const Pos estimate = std::max<Pos>(segments_[s].hardCount, (bytes + perLine - 1) / perLine);
    return static_cast<std::int32_t>(std::max<Pos>(estimate, s == 0 ? 1 : 0));
}

void DisplayLayout::SetCount(std::size_t s, std::int32_t count) {
    segments_[s].count = count;
    prefixValid_ = std::min(prefixValid_, s);
}

std::int64_t DisplayLayout::Prefix(std::size_t s) {
    while (prefixValid_ < s) {
        prefix_[prefixValid_ + 1] = prefix_[prefixValid_] + segments_[prefixValid_].count;
        ++prefixValid_;
    }
    return prefix_[s];
}

// Wraps line after line from `line`, a line start in segment s or before it
// (the starts of s before it in `starts`), recording each segment it
// completes: how many lines start in it and where the next one's first line
// starts. Stops once segment `stop` is complete, unless it has met a line
// that may still change, which lies near the end: then it goes on to the end
// so that the tail is resumable. closeFirst false leaves segment s's count
// alone (starts is incomplete then).
void DisplayLayout::WrapFrom(std::size_t s, Pos line, std::vector<Pos> starts, std::size_t stop,
                             bool closeFirst) {
    Pos previous = line;
    Pos resume = -1;
    bool close = closeFirst;
    while (true) {
        if (line >= SegmentStart(s + 1)) {
            if (close) CloseSegment(s, std::move(starts));
            starts = {};
            close = true;
            segments_[s + 1].inStart = line == SegmentStart(s + 1) ? line : previous;
            if (++s > stop && resume < 0) {
                settled_ = 0;
                return;
            }
            continue;
        }
        if (line >= SegmentStart(s)) starts.push_back(line);
        const Line current = LineAt(line);
        if (resume < 0 && !IsFinal(current)) resume = line;
        if (current.last) {
            if (close) CloseSegment(s, std::move(starts));
            // The segments left as they were still lie inside the last line
            // only if it starts where it did; a line that fitted the width
            // can wrap back before the old end when a word no longer fits.
            const std::size_t from = line == lastLine_ ? std::max(s + 1, settled_) : s + 1;
            for (std::size_t t = from; t < segments_.size(); ++t) {
                segments_[t].inStart = line;
                CloseSegment(t, {});
            }
            resume_ = resume;
            lastLine_ = line;
            tailValid_ = true;
            settled_ = 0;
            return;
        }
        previous = line;
        line = current.next;
    }
}

void DisplayLayout::CloseSegment(std::size_t s, std::vector<Pos> starts) {
    segments_[s].wrapped = true;
    SetCount(s, static_cast<std::int32_t>(starts.size()));
    Cache(s, std::move(starts));
}

// The anchor in segment s (only a segment that starts at a boundary can
// hold one); -1 none.
DisplayLayout::Pos DisplayLayout::AnchorIn(std::size_t s) {
    const Pos start = SegmentStart(s);
    if (s == 0 || (start & (kAnchorSpacing - 1)) != 0) return -1;
    return std::max<Pos>(AnchorOf(static_cast<std::size_t>(start >> kAnchorBits)), -1);
}

// Wraps segment s from the nearest line start known before it: a wrapped
// segment's last line, a hard break or an anchor, which is never more than
// the anchor spacing and a segment away in a line that runs long.
void DisplayLayout::EnsureWrapped(std::size_t s) {
    if (segments_[s].wrapped) return;
    std::size_t from = s;
    while (segments_[from].inStart < 0) {
        const Pos known = std::max(segments_[from - 1].hardStart, AnchorIn(from - 1));
        if (known >= 0) {
            WrapFrom(from - 1, known, {}, from - 1, false);
            break;
        }
        --from;
    }
    if (!segments_[s].wrapped) WrapFrom(from, segments_[from].inStart, {}, s, true);
}

// Wraps what was appended from the first line that could have changed; the
// line starts before it are final.
void DisplayLayout::RewrapTail(Pos oldSize) {
    const std::size_t r = SegmentOf(resume_);
    const std::size_t last = segments_.size() - 1;
    // When the line to redo is the last line, the segments after its own
    // that lay wholly before the old end hold no line start; they are left
    // as they are (a run of hanging blanks can span thousands of them) and
    // closed again only if the last line no longer starts where it did.
    settled_ = resume_ == lastLine_ ? std::max(r + 1, SegmentOf(oldSize)) : r + 1;
    // (An anchor left open by the old end lies in the old end's segment,
    // which is redone: its window is shorter than a segment.)
    static_assert(kAnchorWindow <= (Pos{1} << kSegmentBits));
    for (std::size_t t = settled_; t <= last; ++t) {
        segments_[t].wrapped = false;
        segments_[t].inStart = -1;
        SetCount(t, Estimate(t));
    }
    tailValid_ = false;
    if (!segments_[r].wrapped) {  // reached from a hard break inside r: r keeps its estimate
        DropCacheFrom(r);
        return WrapFrom(r, resume_, {}, last, false);
    }
    const auto cached = std::find_if(cache_.begin(), cache_.end(),
                                     [r](const CachedStarts& entry) { return entry.segment == r; });
    if (cached == cache_.end()) {
        DropCacheFrom(r);
        return WrapFrom(r, segments_[r].inStart, {}, last, true);
    }
    // The starts before resume_ are kept, taken from the cache rather than
    // copied: a segment can hold 32768 lines (a flood of line feeds).
    std::vector<Pos> starts = std::move(cached->starts);
    starts.erase(std::lower_bound(starts.begin(), starts.end(), resume_), starts.end());
    DropCacheFrom(r);
    WrapFrom(r, resume_, std::move(starts), last, true);
}

const std::vector<DisplayLayout::Pos>& DisplayLayout::StartsOf(std::size_t s) {
    EnsureWrapped(s);
    if (const std::vector<Pos>* cached = Cached(s)) return *cached;
    std::vector<Pos> starts;
    for (Pos line = segments_[s].inStart; line < SegmentStart(s + 1);) {
        if (line >= SegmentStart(s)) starts.push_back(line);
        const Line current = LineAt(line);
        if (current.last) break;
        line = current.next;
    }
    Cache(s, std::move(starts));
    return *Cached(s);
}

const std::vector<DisplayLayout::Pos>* DisplayLayout::Cached(std::size_t s) {
    for (CachedStarts& entry : cache_) {
        if (entry.segment != s) continue;
        entry.used = ++cacheClock_;
        return &entry.starts;
    }
    return nullptr;
}

void DisplayLayout::Cache(std::size_t s, std::vector<Pos> starts) {
    for (CachedStarts& entry : cache_) {
        if (entry.segment == s) {
            entry = {s, std::move(starts), ++cacheClock_};
            return;
        }
    }
    if (cache_.size() == kCachedSegments) {
        auto oldest =
            std::min_element(cache_.begin(), cache_.end(),
                             [](const auto& a, const auto& b) { return a.used < b.used; });
        cache_.erase(oldest);
    }
    cache_.push_back({s, std::move(starts), ++cacheClock_});
}

void DisplayLayout::DropCacheFrom(std::size_t s) {
    std::erase_if(cache_, [s](const CachedStarts& entry) { return entry.segment >= s; });
}

// --- line queries

DisplayLayout::Pos DisplayLayout::LineStartOf(Pos pos) {
    pos = std::clamp<Pos>(pos, 0, bytes_.Size());
    const std::size_t s = SegmentOf(pos);
    const std::vector<Pos>& starts = StartsOf(s);
    const auto after = std::upper_bound(starts.begin(), starts.end(), pos);
    return after == starts.begin() ? segments_[s].inStart : *(after - 1);
}

DisplayLayout::Pos DisplayLayout::PreviousLineStart(Pos start) {
    return start <= 0 ? -1 : LineStartOf(start - 1);
}

std::int64_t DisplayLayout::LineIndexOf(Pos pos) {
    pos = std::clamp<Pos>(pos, 0, bytes_.Size());
    const std::size_t s = SegmentOf(pos);
    const std::vector<Pos>& starts = StartsOf(s);
    const auto before = std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin();
    return Prefix(s) + before - 1;
}

DisplayLayout::Pos DisplayLayout::LineStartAt(std::int64_t index) {
    while (true) {
        const std::int64_t total = LineCount();
        index = std::clamp<std::int64_t>(index, 0, total - 1);
        const auto end = prefix_.begin() + static_cast<std::ptrdiff_t>(segments_.size()) + 1;
        const auto s = static_cast<std::size_t>(std::upper_bound(prefix_.begin(), end, index) -
                                                prefix_.begin() - 1);
        if (!segments_[s].wrapped) {
            EnsureWrapped(s);
            continue;  // the counts before and at s may have changed
        }
        const std::vector<Pos>& starts = StartsOf(s);
        return starts[static_cast<std::size_t>(index - Prefix(s))];
    }
}

std::int64_t DisplayLayout::LineCount() { return Prefix(segments_.size()); }

std::int64_t DisplayLayout::ExactLineCount() {
    for (std::size_t s = 0; s < segments_.size(); ++s) EnsureWrapped(s);
    return LineCount();
}

bool DisplayLayout::IsWrapped(Pos pos) const {
    const std::size_t s = SegmentOf(std::clamp<Pos>(pos, 0, bytes_.Size()));
    return segments_[s].wrapped;
}

}  // namespace platform::toolkit::detail
