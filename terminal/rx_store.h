// The receive store: every byte received since the last clear, kept once,
// with the receive path's decisions, from which the text view, the HEX view
// and the receive display's content are all read (the scheme is set out in
// platform/toolkit/receive_display.h).
//
// - Bytes: chunks of 1 MiB that never move.
// - Text view: the bytes with zeros as blanks, less the held lead bytes that
//   were dropped (their positions, one record each) and the one still held.
// - HEX view: three characters per byte, as BytesToHex writes them, by
//   arithmetic.
// - Display: the runs of views it took since the last clear or switch (a
//   switch makes it the whole of one view; each read adds that read's piece
//   of the view shown, which normally extends the one run) and what was
//   put between their bytes: frame-gap breaks ("\r\n", two bytes each) and
//   time stamps at line starts (rx_stamps.h), kept as records whose text is
//   made when it is read.
// Memory: one byte per received byte, plus 8 bytes per dropped lead byte
// and 24 per frame-gap break or stamp. Positions are 64-bit. Window thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/receive_display.h"
#include "terminal/rx_stamps.h"

class RxStore {
public:
    using Pos = std::int64_t;
    enum class View : std::uint8_t { Text, Hex };

    // --- what the receive path records
    // One read's bytes (n > 0). heldJoins: the lead byte held back at the
    // end of the read before leads this read's text piece (otherwise that
    // byte is dropped). holdsLast: this read's last byte is held back.
    void AddRead(const std::uint8_t* bytes, std::uint32_t n, bool heldJoins, bool holdsLast);
    // The display becomes the whole of view (a switch).
    void ShowView(View view);
    // A frame-gap break at the display's end.
    void ShowBreak();
    // The last read's piece of view at the display's end. With stamps, each
    // line the piece starts (after a "\n" of the display, or at its start)
    // begins with a stamp of kind made from time, the time of the read.
    void ShowPiece(View view, StampKind stamps = StampKind::None, ReadTime time = {});
    // Empties everything (held byte included) and frees the memory.
    void Clear();

    // --- reading
    Pos Received() const { return received_; }
    Pos ViewSize(View view) const;
    // Copies [pos, pos + n) of the view (or of the display) to out; the
    // range must lie within it.
    void ReadView(View view, Pos pos, char* out, std::size_t n) const;
    Pos ShownSize() const { return content_ + inserted_; }
    void ReadShown(Pos pos, char* out, std::size_t n) const;

    // The display's content: what ReadShown reads, keeping the store alive.
    static std::shared_ptr<const platform::toolkit::DisplayContent> Shown(
        std::shared_ptr<const RxStore> store);

private:
    static constexpr int kChunkBits = 20;
    static constexpr Pos kChunkSize = Pos{1} << kChunkBits;

    struct Run {
        Pos at;    // where it starts in the display's content (its bytes less the breaks)
        Pos from;  // where it starts in its view
        View view;
    };

    // A break or a stamp between the display's content bytes.
    struct Insert {
        Pos at;                            // its first byte in the display
        Pos content;                       // the content bytes before it
        std::uint32_t value = 0;           // a stamp's value
        StampKind kind = StampKind::None;  // None: a frame-gap break
        std::uint8_t length = 0;           // its bytes in the display
    };

    std::string_view RawSpan(Pos pos) const;  // to the end of pos's chunk or of the bytes
    void ReadText(Pos pos, char* out, std::size_t n) const;
    void ReadHex(Pos pos, char* out, std::size_t n) const;
    void ReadContent(Pos pos, char* out, std::size_t n) const;
    void AddRun(View view, Pos from, Pos length);
    void AddInsert(StampKind kind, std::uint32_t value, std::size_t length);
    void AddStamp(StampKind kind, ReadTime time);
    bool AtLineStart() const;
    Pos LineEnd(View view, Pos from, Pos to) const;  // after the first "\n" in [from, to), or to
    std::size_t InsertText(const Insert& insert, char* out) const;

    std::vector<std::unique_ptr<char[]>> chunks_;
    Pos received_ = 0;
    std::vector<Pos> dropped_;   // byte positions of dropped lead bytes, ascending
    bool holding_ = false;       // the last byte is held back from the text view
    Pos pieceFrom_[2] = {0, 0};  // the last read's piece of each view
    Pos pieceTo_[2] = {0, 0};

    std::vector<Run> runs_;
    Pos content_ = 0;                // the display's bytes less its inserts
    Pos inserted_ = 0;               // the bytes of its inserts
    std::vector<Insert> inserts_;    // ascending
    bool stamped_ = false;           // a stamp is shown since the last clear or switch
    std::uint32_t lastStampMs_ = 0;  // clockMs of the last stamp's read
};

// One view of the store, read like the string it stands for
// (m_strRxText and m_strRxHex of the terminal window).
class RxView {
public:
    RxView(const RxStore& store, RxStore::View view) : store_(store), view_(view) {}

    std::size_t size() const { return static_cast<std::size_t>(store_.ViewSize(view_)); }
    bool empty() const { return size() == 0; }
    // Bytes [pos, pos + n) clipped to the view.
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const;
    std::string str() const { return substr(0); }

    friend bool operator==(const RxView& view, std::string_view text);
    // The first 256 bytes, for messages.
    friend std::ostream& operator<<(std::ostream& out, const RxView& view);

private:
    const RxStore& store_;
    RxStore::View view_;
};
