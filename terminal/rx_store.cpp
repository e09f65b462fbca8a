/*
 * Keeps received bytes in 1 MiB chunks and computes the text and HEX views from them on each read,
 * never storing either view's text. AddRead appends a read, records a dropped or held lead byte
 * and saves how far each view grew; ShowPiece must follow it, appending that growth to the
 * display. The display is a list of runs, each a stretch of one view, plus inserts (breaks and
 * stamps) between content bytes. ReadShown maps a display position to an insert's regenerated text
 * or, through ReadContent and the runs, to a view position.
 */
#include "terminal/rx_store.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

std::size_t Index(RxStore::View view) { return view == RxStore::View::Hex ? 1 : 0; }

// Holds the store by shared_ptr so it outlives its readers; Size is asked at each call, so it
// follows later reads.
class ShownContent : public platform::toolkit::DisplayContent {
public:
    explicit ShownContent(std::shared_ptr<const RxStore> store) : store_(std::move(store)) {}
    platform::toolkit::TextPos Size() const override { return store_->ShownSize(); }
    void Read(platform::toolkit::TextPos pos, char* out, std::size_t n) const override {
        store_->ReadShown(pos, out, n);
    }

private:
    std::shared_ptr<const RxStore> store_;
};

}  // namespace

// --- records

void RxStore::AddRead(const std::uint8_t* bytes, std::uint32_t n, bool heldJoins, bool holdsLast) {
    const Pos textBefore = ViewSize(View::Text);
    const Pos hexBefore = ViewSize(View::Hex);
    // A byte held by the previous read and not joined by this one is dropped; it is that read's
    // last byte, at received_ - 1 before this read is counted.
    if (holding_ && !heldJoins) dropped_.push_back(received_ - 1);
    holding_ = holdsLast;
    for (std::uint32_t done = 0; done < n;) {
        // kChunkSize is a power of two, so the mask gives the offset in the last chunk; offset 0
        // means it is full or there is none yet.
        const Pos offset = received_ & (kChunkSize - 1);
        if (offset == 0) chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
        const auto take = static_cast<std::uint32_t>(std::min<Pos>(kChunkSize - offset, n - done));
        std::memcpy(chunks_.back().get() + offset, bytes + done, take);
        received_ += take;
        done += take;
    }
    // E.g. 10 bytes received, byte 9 held: text size 9; a 5-byte read joining it and holding its
    // own last gives 14, so the piece is [9, 14).
    pieceFrom_[Index(View::Text)] = textBefore;
    pieceTo_[Index(View::Text)] = ViewSize(View::Text);
    pieceFrom_[Index(View::Hex)] = hexBefore;
    pieceTo_[Index(View::Hex)] = ViewSize(View::Hex);
}

void RxStore::ShowView(View view) {
    // Swapping with empty vectors frees their memory, which clear would keep; stamped_ is reset so
    // the next since-stamp shows zero.
    std::vector<Run>().swap(runs_);
    std::vector<Insert>().swap(inserts_);
    content_ = 0;
    inserted_ = 0;
    stamped_ = false;
    AddRun(view, 0, ViewSize(view));
}

void RxStore::ShowBreak() { AddInsert(StampKind::None, 0, 2); }

void RxStore::ShowPiece(View view, StampKind stamps, ReadTime time) {
    const std::size_t v = Index(view);
    if (stamps == StampKind::None) {
        AddRun(view, pieceFrom_[v], pieceTo_[v] - pieceFrom_[v]);
        return;
    }
    // A HEX piece is one segment, stamped only when the display is empty or ends in "\n", as after
    // a break.
    for (Pos at = pieceFrom_[v]; at < pieceTo_[v];) {
        if (AtLineStart()) AddStamp(stamps, time);
        const Pos end = LineEnd(view, at, pieceTo_[v]);
        AddRun(view, at, end - at);
        at = end;
    }
}

void RxStore::AddInsert(StampKind kind, std::uint32_t value, std::size_t length) {
    // From at and content, ReadShown works out how many insert bytes precede any position.
    inserts_.push_back({ShownSize(), content_, value, kind, static_cast<std::uint8_t>(length)});
    inserted_ += static_cast<Pos>(length);
}

// A since-stamp counts from the previous stamp's read; the first after a
// clear or a switch has no line before it to count from and shows zero.
void RxStore::AddStamp(StampKind kind, ReadTime time) {
    std::uint32_t value = time.msOfDay;
    // Unsigned subtraction keeps the difference right across one wrap of clockMs.
    if (kind == StampKind::Since) value = stamped_ ? time.clockMs - lastStampMs_ : 0;
    stamped_ = true;
    lastStampMs_ = time.clockMs;
    AddInsert(kind, value, StampText(kind, value).size());
}

bool RxStore::AtLineStart() const {
    if (ShownSize() == 0) return true;
    char last = 0;
    ReadShown(ShownSize() - 1, &last, 1);
    return last == '\n';
}

// The HEX view has no line ends of its own: its lines start at the breaks.
RxStore::Pos RxStore::LineEnd(View view, Pos from, Pos to) const {
    if (view == View::Hex) return to;
    char block[4096];
    for (Pos at = from; at < to;) {
        const auto n = static_cast<std::size_t>(std::min<Pos>(sizeof block, to - at));
        ReadText(at, block, n);
        if (const void* nl = std::memchr(block, '\n', n))
            return at + (static_cast<const char*>(nl) - block) + 1;
        at += static_cast<Pos>(n);
    }
    return to;
}

void RxStore::Clear() { *this = RxStore(); }

// A piece that continues the last run extends it; anything else (another
// view, which only a change of the shown view without a switch gives)
// starts a run.
void RxStore::AddRun(View view, Pos from, Pos length) {
    if (length <= 0) return;
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        // The last run covers view positions [last.from, last.from + content_ - last.at); e.g. a
        // run from 0 at 0 with content_ 100 is extended by a piece from 100.
        if (last.view == view && last.from + (content_ - last.at) == from) {
            content_ += length;
            return;
        }
    }
    runs_.push_back({content_, from, view});
    content_ += length;
}

// --- reading

RxStore::Pos RxStore::ViewSize(View view) const {
    if (view == View::Hex) return 3 * received_;
    return received_ - static_cast<Pos>(dropped_.size()) - (holding_ ? 1 : 0);
}

void RxStore::ReadView(View view, Pos pos, char* out, std::size_t n) const {
    if (view == View::Hex)
        ReadHex(pos, out, n);
    else
        ReadText(pos, out, n);
}

std::string_view RxStore::RawSpan(Pos pos) const {
    const Pos offset = pos & (kChunkSize - 1);
    // pos must be below received_; the span stops at the end of its chunk or of the bytes.
    const Pos length = std::min(kChunkSize - offset, received_ - pos);
    return {chunks_[static_cast<std::size_t>(pos >> kChunkBits)].get() + offset,
            static_cast<std::size_t>(length)};
}

// Text position pos is byte pos + j, j the number of dropped bytes before
// it: the dropped byte k would have stood at text position dropped_[k] - k.
void RxStore::ReadText(Pos pos, char* out, std::size_t n) const {
    // dropped_[k] - k rises with k, so a binary search counts them; e.g. with dropped_ {5, 9},
    // text 5 is byte 6 and text 8 is byte 10.
    std::size_t lo = 0, hi = dropped_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (dropped_[mid] - static_cast<Pos>(mid) <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t next = lo;  // the next dropped byte
    Pos raw = pos + static_cast<Pos>(lo);
    while (n > 0) {
        const Pos limit = next < dropped_.size() ? dropped_[next] : received_;
        // The held last byte needs no skip: the range must lie within the view, which ends before
        // it.
        if (raw == limit) {
            ++raw;
            ++next;
            continue;
        }
        const std::string_view span = RawSpan(raw);
        const std::size_t take = std::min({n, span.size(), static_cast<std::size_t>(limit - raw)});
        for (std::size_t i = 0; i < take; ++i) out[i] = span[i] == 0 ? ' ' : span[i];
        raw += static_cast<Pos>(take);
        out += take;
        n -= take;
    }
}

void RxStore::ReadHex(Pos pos, char* out, std::size_t n) const {
    // Position pos is byte pos / 3 at phase pos % 3 (high digit, low digit, blank); e.g. pos 7
    // starts at byte 2's low digit.
    Pos byte = pos / 3;
    auto phase = static_cast<std::size_t>(pos % 3);
    while (n > 0) {
        const std::string_view span = RawSpan(byte);
        for (const char c : span) {
            const auto b = static_cast<unsigned char>(c);
            if (phase == 0 && n >= 3) {
                out[0] = kDigits[b >> 4];
                out[1] = kDigits[b & 15];
                out[2] = ' ';
                out += 3;
                n -= 3;
            } else {
                const char three[3] = {kDigits[b >> 4], kDigits[b & 15], ' '};
                const std::size_t take = std::min(3 - phase, n);
                std::memcpy(out, three + phase, take);
                out += take;
                n -= take;
                phase = 0;
            }
            if (n == 0) return;
        }
        byte += static_cast<Pos>(span.size());
    }
}

// Display position pos: inside insert k when inserts_[k].at <= pos <
// inserts_[k].at + its length, else content position pos less the bytes of
// the inserts before it.
void RxStore::ReadShown(Pos pos, char* out, std::size_t n) const {
    // k is the first insert ending after pos; inserts are ascending and never overlap.
    auto k = static_cast<std::size_t>(
        std::partition_point(inserts_.begin(), inserts_.end(),
                             [pos](const Insert& in) { return in.at + in.length <= pos; }) -
        inserts_.begin());
    while (n > 0) {
        if (k < inserts_.size() && inserts_[k].at <= pos) {
            char text[kMaxStampLength + 1];
            const std::size_t length = InsertText(inserts_[k], text);
            const auto offset = static_cast<std::size_t>(pos - inserts_[k].at);
            const std::size_t take = std::min(length - offset, n);
            std::memcpy(out, text + offset, take);
            pos += static_cast<Pos>(take);
            out += take;
            n -= take;
            ++k;
            continue;
        }
        const Pos next = k < inserts_.size() ? inserts_[k].at : ShownSize();
        // E.g. one break at 10 after 10 content bytes: display 5 is content 5, display 12 is
        // content 10.
        const Pos before = k < inserts_.size() ? inserts_[k].at - inserts_[k].content : inserted_;
        const std::size_t take = std::min(n, static_cast<std::size_t>(next - pos));
        ReadContent(pos - before, out, take);
        pos += static_cast<Pos>(take);
        out += take;
        n -= take;
    }
}

std::size_t RxStore::InsertText(const Insert& insert, char* out) const {
    if (insert.kind == StampKind::None) {
        std::memcpy(out, "\r\n", 2);
        return 2;
    }
    const std::string text = StampText(insert.kind, insert.value);
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

void RxStore::ReadContent(Pos pos, char* out, std::size_t n) const {
    // The run holding pos is the last starting at or before it; pos must lie below content_.
    auto r = static_cast<std::size_t>(
        std::partition_point(runs_.begin(), runs_.end(),
                             [pos](const Run& run) { return run.at <= pos; }) -
        runs_.begin() - 1);
    while (n > 0) {
        const Run& run = runs_[r];
        const Pos end = r + 1 < runs_.size() ? runs_[r + 1].at : content_;
        const std::size_t take = std::min(n, static_cast<std::size_t>(end - pos));
        ReadView(run.view, run.from + (pos - run.at), out, take);
        pos += static_cast<Pos>(take);
        out += take;
        n -= take;
        ++r;
    }
}

std::shared_ptr<const platform::toolkit::DisplayContent> RxStore::Shown(
    std::shared_ptr<const RxStore> store) {
    return std::make_shared<ShownContent>(std::move(store));
}

// --- RxView

std::string RxView::substr(std::size_t pos, std::size_t n) const {
    // Clips like std::string::substr, but a pos past the end gives an empty string instead of
    // throwing.
    const std::size_t size = this->size();
    pos = std::min(pos, size);
    n = std::min(n, size - pos);
    std::string out(n, '\0');
    if (n > 0) store_.ReadView(view_, static_cast<RxStore::Pos>(pos), out.data(), n);
    return out;
}

bool operator==(const RxView& view, std::string_view text) {
    if (view.size() != text.size()) return false;
    // Compared in 64 KiB blocks, so a large view is never copied whole.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (std::size_t at = 0; at < text.size(); at += kBlock)
        if (view.substr(at, kBlock) != text.substr(at, kBlock)) return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const RxView& view) {
    constexpr std::size_t kShown = 256;
    out << '"' << view.substr(0, kShown) << '"';
    if (view.size() > kShown) out << "... (" << view.size() << " bytes)";
    return out;
}
