/*
 * Turns a typed query into the bytes to look for, then searches the display's content one bounded
 * piece per Step. Each Step reads a piece into a reused buffer through SearchRange, folding it
 * when case does not matter. It then either reports a match or moves next_ on. PercentDone
 * measures how far next_ has moved from start_.
 */
#include "terminal/rx_search.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "terminal/hex_codec.h"

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void Fold(std::string& text) {
    for (char& c : text) c = Folded(c);
}

}  // namespace

std::optional<std::string> SearchNeedle(const SearchQuery& query, bool hexShown) {
    if (!query.hex) {
        if (query.text.empty()) return std::nullopt;
        return query.text;
    }
    std::string digits;
    for (const char c : query.text) {
        // Blanks, tabs and commas are skipped, so "0d 0a", "0D,0A" and "0d0a" give the same
        // digits; any other non-HEX character rejects the query.
        if (c == ' ' || c == '\t' || c == ',') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
    std::string needle;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // With the HEX view shown, "0d0a" becomes "0D 0A", with no trailing blank so it matches
        // the last byte shown too; otherwise each pair becomes its byte.
        if (hexShown) {
            if (i > 0) needle += ' ';
            needle += digits.substr(i, 2);
        } else {
            needle += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        }
    }
    return needle;
}

ShownSearch::ShownSearch(std::shared_ptr<const platform::toolkit::DisplayContent> content,
                         std::string needle, bool matchCase, Pos from, bool forward)
    : content_(std::move(content)),
      needle_(std::move(needle)),
      matchCase_(matchCase),
      forward_(forward),
      start_(from),
      next_(from),
      end_(content_->Size()) {
    if (!matchCase_) Fold(needle_);
    // A match starting at from - 1 ends at from + m - 1, so the first backward piece reaches that
    // far; e.g. from 10 with a 3-byte needle gives next_ 12.
    if (!forward_) next_ = std::min(end_, from + static_cast<Pos>(needle_.size()) - 1);
}

// Forward: the starts [next_, next_ + budget) are looked at (the piece read
// runs needle - 1 bytes further so a match across the piece's end is
// whole). Backward: the piece ends at next_ and the last match in it wins;
// the next piece ends needle - 1 bytes into this one.
ShownSearch::State ShownSearch::Step(std::size_t budget) {
    const Pos m = static_cast<Pos>(needle_.size());
    const Pos span = std::max<Pos>(static_cast<Pos>(budget), m);
    if (forward_) {
        if (next_ + m > end_) return State::NotFound;
        const Pos hi = std::min(end_, next_ + span + m - 1);
        if (const auto at = SearchRange(next_, hi, false)) {
            match_ = *at;
            return State::Found;
        }
        // E.g. next_ 0, budget 100, needle 3: the piece is [0, 102), starts 0 to 99 are checked,
        // and next_ becomes 100.
        next_ = hi - m + 1;
        return next_ + m > end_ ? State::NotFound : State::Going;
    }
    if (next_ < m) return State::NotFound;
    // E.g. next_ 1000, budget 100, needle 3: the piece is [898, 1000) and next_ becomes 900, so a
    // match at 897 is found whole next time.
    const Pos lo = std::max<Pos>(0, next_ - span - m + 1);
    if (const auto at = SearchRange(lo, next_, true); at && *at < start_) {
        match_ = *at;
        return State::Found;
    }
    next_ = lo + m - 1;
    return lo == 0 ? State::NotFound : State::Going;
}

std::optional<ShownSearch::Pos> ShownSearch::SearchRange(Pos lo, Pos hi, bool last) {
    if (hi - lo < static_cast<Pos>(needle_.size())) return std::nullopt;
    piece_.resize(static_cast<std::size_t>(hi - lo));
    content_->Read(lo, piece_.data(), piece_.size());
    if (!matchCase_) Fold(piece_);
    const std::string_view piece(piece_);
    const std::size_t at = last ? piece.rfind(needle_) : piece.find(needle_);
    if (at == std::string_view::npos) return std::nullopt;
    return lo + static_cast<Pos>(at);
}

int ShownSearch::PercentDone() const {
    const Pos whole = forward_ ? end_ - start_ : start_;
    if (whole <= 0) return 100;
    const Pos done = forward_ ? next_ - start_ : start_ - next_;
    // Backward, next_ begins needle - 1 past start_, so done starts negative and clamps to 0.
    return static_cast<int>(std::clamp<Pos>(done * 100 / whole, 0, 100));
}
