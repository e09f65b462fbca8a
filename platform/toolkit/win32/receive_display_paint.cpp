// The receive display's font, geometry, painting and paint pacing on
// Windows.
#include "platform/toolkit/win32/receive_display_control.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>


namespace platform::toolkit::detail {

namespace sys = win32::sys;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::milliseconds(16);
constexpr int kPaintShare = 4;                  // a frame is at least this many paints long
constexpr wchar_t kControlPicture = L'\u25A1';  // how control characters show

wchar_t Shown(char32_t code) {
    if (code == '\t') return L' ';
    if (code < 0x20 || code == 0x7F) return kControlPicture;
    return code > 0xFFFF ? L'\uFFFD' : static_cast<wchar_t>(code);
}

int Pixel(std::int64_t units) { return static_cast<int>((units + 32) >> 6); }

}  // namespace

ReceiveDisplayControl::ReceiveDisplayControl(HWND hwnd)
    : hwnd_(hwnd), hasBar_((::GetWindowLongPtrW(hwnd, GWL_STYLE) & sys::WS_VSCROLL) != 0) {
    measureDc_ = ::CreateCompatibleDC(nullptr);
    // The dialog manager sends the dialog's font once the window is made.
    Measure(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
}

ReceiveDisplayControl::~ReceiveDisplayControl() {
    if (bufferDc_) {
        ::SelectObject(bufferDc_, bufferOld_);
        ::DeleteObject(buffer_);
        ::DeleteDC(bufferDc_);
    }
    ::SelectObject(measureDc_, measureOldFont_);
    ::DeleteDC(measureDc_);
}

// --- font and geometry

// Advances are measured once per character (the layout keeps them) with the
// font selected into a DC of our own; the tab stop is eight average
// characters, as the edit control's.
void ReceiveDisplayControl::SetFont(HFONT font) {
    Measure(font);
    if (focused_) {  // the caret takes the new line height
        ::DestroyCaret();
        ::CreateCaret(hwnd_, nullptr, 1, lineHeight_);
        ::ShowCaret(hwnd_);
    }
    ApplySize();
}

void ReceiveDisplayControl::Measure(HFONT font) {
    font_ = font;
    HGDIOBJ old = ::SelectObject(measureDc_, font);
    if (!measureOldFont_) measureOldFont_ = old;
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(measureDc_, &metrics);
    lineHeight_ = std::max<int>(1, metrics.tmHeight);
    ascent_ = metrics.tmAscent;
    HDC dc = measureDc_;
    view_.SetMetrics(
        [dc](char32_t code) {
            const wchar_t c = Shown(code);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, &c, 1, &size);
            return static_cast<int>(size.cx) * 64;
        },
        8 * std::max<int>(1, metrics.tmAveCharWidth) * 64);
}

int ReceiveDisplayControl::WrapWidth() const {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    return std::max<int>(1, (client.right - kLeftMargin - kRightMargin) * 64);
}

// A new width forgets the wrapping; for a text over 4 MiB that waits until
// the size has stayed for a moment, so that dragging a window edge stays
// smooth (meanwhile the lines keep the previous width's wrapping).
void ReceiveDisplayControl::ApplySize() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    view_.SetVisibleLines((client.bottom - kTopMargin) / lineHeight_);
    if (view_.Size() <= kDeferRewrapBytes || WrapWidth() == view_.Layout().Width())
        return ApplyWidth();
    ::SetTimer(hwnd_, kRewrapTimer, kRewrapDelayMs, nullptr);
    SyncScrollBar();
    RequestPaint();
}

void ReceiveDisplayControl::ApplyWidth() {
    ::KillTimer(hwnd_, kRewrapTimer);
    view_.SetWidth(WrapWidth());
    SyncScrollBar();
    RequestPaint();
}

// The bar's state follows at once, its picture with the next paced paint.
// While the user drags the thumb the system keeps its place.
void ReceiveDisplayControl::SyncScrollBar() {
    if (!hasBar_) return;  // a bar set on a window without one would show it
    const DisplayView::Bar bar = view_.ScrollBar();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL | (tracking_ ? 0 : SIF_POS);
    info.nMin = 0;
    // The system's last position is nMax - nPage + 1.
    info.nMax = bar.maximum > INT_MAX - bar.page ? INT_MAX : bar.maximum + bar.page - 1;
    info.nPage = static_cast<UINT>(bar.page);
    info.nPos = bar.value;
    ::SetScrollInfo(hwnd_, SB_VERT, &info, FALSE);
}

// --- pacing

void ReceiveDisplayControl::RequestPaint() {
    if (framePending_) return;
    const auto frame = std::max<Clock::duration>(kFrame, kPaintShare * lastPaint_);
    const auto since = Clock::now() - paintStart_;
    if (!painted_ || since >= frame) return PaintNow();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(frame - since);
    framePending_ = true;
    ::SetTimer(hwnd_, kFrameTimer, static_cast<UINT>(std::max<std::int64_t>(1, wait.count())),
               nullptr);
}

// Asks for a paint of the view and of the scroll bar beside it.
void ReceiveDisplayControl::PaintNow() {
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

// --- painting

void ReceiveDisplayControl::Paint() {
    paintStart_ = Clock::now();
    painted_ = true;
    ++paints_;
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(hwnd_, &paint);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const SIZE size{std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)};
    if (!bufferDc_ || size.cx != bufferSize_.cx || size.cy != bufferSize_.cy) {
        if (bufferDc_) {
            ::SelectObject(bufferDc_, bufferOld_);
            ::DeleteObject(buffer_);
            ::DeleteDC(bufferDc_);
        }
        bufferDc_ = ::CreateCompatibleDC(dc);
        buffer_ = ::CreateCompatibleBitmap(dc, size.cx, size.cy);
        bufferOld_ = ::SelectObject(bufferDc_, buffer_);
        bufferSize_ = size;
    }
    ::FillRect(bufferDc_, &client, ::GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont = ::SelectObject(bufferDc_, font_);
    ::SetBkMode(bufferDc_, TRANSPARENT);
    ::SetTextAlign(bufferDc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);

    const Pos caretLine = focused_ ? view_.CaretLineStart() : -1;
    DisplayView::Line caretRow{};
    int caretY = -1;
    Pos line = view_.Top();
    for (int y = kTopMargin; y < size.cy; y += lineHeight_) {
        const DisplayView::Line current = view_.Layout().LineAt(line);
        if (y + lineHeight_ > paint.rcPaint.top && y < paint.rcPaint.bottom)
            PaintLine(bufferDc_, current, y);
        if (current.start == caretLine) {
            caretRow = current;
            caretY = y;
        }
        if (current.last) break;
        line = current.next;
    }
    ::SelectObject(bufferDc_, oldFont);
    ::BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
             paint.rcPaint.bottom - paint.rcPaint.top, bufferDc_, paint.rcPaint.left,
             paint.rcPaint.top, SRCCOPY);
    ::EndPaint(hwnd_, &paint);
    PlaceCaret(caretY >= 0 ? &caretRow : nullptr, caretY);
    lastPaint_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - paintStart_);
}

// A run of characters of one selection state is one ExtTextOutW, each
// character at the pixel nearest the sum of the advances before it (the
// widths the layout wrapped with); blanks and tabs are drawn as blanks.
void ReceiveDisplayControl::PaintLine(HDC dc, const DisplayView::Line& line, int y) {
    Pos selFrom = 0, selTo = 0;
    view_.Selection(selFrom, selTo);
    const std::vector<DisplayView::Placed> placed = view_.PlaceChars(line, line.contentEnd);
    const auto selected = [&](const DisplayView::Placed& p) {
        return p.pos >= selFrom && p.pos < selTo;
    };
    std::wstring text;
    std::vector<INT> advances;
    for (std::size_t i = 0; i < placed.size();) {
        const bool inSelection = selected(placed[i]);
        std::size_t j = i;
        text.clear();
        advances.clear();
        for (; j < placed.size() && selected(placed[j]) == inSelection; ++j) {
            text.push_back(Shown(placed[j].c.code));
            advances.push_back(Pixel(placed[j].x + placed[j].width) - Pixel(placed[j].x));
        }
        const int left = kLeftMargin + Pixel(placed[i].x);
        if (inSelection) {
            const RECT band{left, y, kLeftMargin + Pixel(placed[j - 1].x + placed[j - 1].width),
                            y + lineHeight_};
            ::FillRect(dc, &band, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        ::SetTextColor(dc, ::GetSysColor(inSelection ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        ::ExtTextOutW(dc, left, y + ascent_, 0, nullptr, text.data(),
                      static_cast<UINT>(text.size()), advances.data());
        i = j;
    }
}

// The caret shows in its line when that line is in view, else out of sight.
void ReceiveDisplayControl::PlaceCaret(const DisplayView::Line* caretRow, int y) {
    if (!focused_) return;
    if (!caretRow) {
        ::SetCaretPos(-100, -100);
        return;
    }
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int x = std::min<int>(kLeftMargin + Pixel(view_.XOf(*caretRow, view_.Caret())),
                                std::max<int>(0, client.right - 1));
    ::SetCaretPos(x, y);
}

}  // namespace platform::toolkit::detail
