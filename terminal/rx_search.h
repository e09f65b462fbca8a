// Search in what the receive display shows (its stamps and breaks
// included), in pieces, so that a store of gigabytes is searched without
// holding up the window: each Step looks at about a budget of bytes and
// returns, and the window gets on with its work between two steps.
// Pure; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/receive_display.h"

struct SearchQuery {
    std::string text;  // as typed (code page 936)
    bool hex = false;  // text is bytes in HEX: "0D 0A", "0d0a"
    bool matchCase = false;
};

// The bytes to look for in the display: the text as typed; for a HEX query,
// the bytes written as the HEX view shows them ("0D 0A") when it is shown,
// else the bytes themselves. Nothing for an empty text or HEX that is not
// whole bytes.
std::optional<std::string> SearchNeedle(const SearchQuery& query, bool hexShown);

class ShownSearch {
public:
    using Pos = platform::toolkit::TextPos;
    enum class State { Going, Found, NotFound };

    // Looks for needle (not empty) in content: forward, the first match
    // that starts at from or after; backward, the last that starts before
    // from. Only what content holds now is searched.
    ShownSearch(std::shared_ptr<const platform::toolkit::DisplayContent> content,
                std::string needle, bool matchCase, Pos from, bool forward);

    // Looks at about budget more bytes.
    State Step(std::size_t budget);
    Pos Match() const { return match_; }  // where the match starts, once Found
    std::size_t Length() const { return needle_.size(); }
    int PercentDone() const;

private:
    std::optional<Pos> SearchRange(Pos lo, Pos hi, bool last);

    std::shared_ptr<const platform::toolkit::DisplayContent> content_;
    std::string needle_;
    bool matchCase_;
    bool forward_;
    Pos start_;  // where the search began
    Pos next_;   // forward: the next start to look at; backward: the end of what is left
    Pos end_;    // forward: the size searched
    Pos match_ = -1;
    std::string piece_;
};
