// The receive display on Windows: a window class of our own, painted with
// GDI, that shows a DisplayView (display/receive_display_view.h) with the
// dialog's font. Toolkit-internal to the Windows backend.
//
// How it works.
// - The window class carries the name templates give the display; the
//   dialog manager makes the window and sends it the dialog's font
//   (WM_SETFONT). The control object lives from WM_NCCREATE to WM_NCDESTROY
//   in the window's extra bytes; DisplayOf finds it from the window.
// - Painting lays out only the visible lines from the view's top line and
//   draws each run of one selection state with one ExtTextOutW, every
//   character at the sum of the advances before it (the layout's widths,
//   measured once per character with the font), into a back buffer copied
//   to the window at the end: no flicker however often it paints.
// - Paints are paced as on Linux: a change asks for one, given at once when
//   the last began a frame ago (16 ms, or four times what the last paint
//   took), else when that frame is over; a flood of appends costs one paint
//   a frame. The scroll bar's state follows every change at once (without a
//   redraw); its picture is redrawn with the paced paint.
// - The scroll bar counts lines in the system's int range (the view maps its
//   64-bit lines onto it); the bar stays shown, greyed while all fits.
// - The caret is the system's caret, placed when the view is painted;
//   selections show whether or not the display has the focus (the find
//   dialog selects what it found while it has the focus itself).
// - Keys: arrows, Home/End, PgUp/PgDn, Ctrl+Home/End, with Shift to select;
//   Ctrl+C and Ctrl+Insert copy, Ctrl+A selects all; typed characters do
//   nothing. The mouse: click, drag, Shift+click, double-click a word, the
//   wheel. The context menu (right button, menu key, Shift+F10): copy and
//   select all, then the program's entries.
// - Copy puts the selection on the clipboard as CF_UNICODETEXT, each line
//   break as CR LF (code page 936 to UTF-16 through the code page room).
// - Edit's and Window's calls reach it through DisplayOf (win32/edit.cpp,
//   win32/window.cpp), with positions in bytes: a text of gigabytes is never
//   turned into UTF-16 whole.
// Window thread only.
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/toolkit/display/receive_display_view.h"
#include "platform/toolkit/receive_display.h"

namespace platform::toolkit::detail {

class ReceiveDisplayControl {
public:
    using Pos = DisplayView::Pos;

    explicit ReceiveDisplayControl(HWND hwnd);
    ~ReceiveDisplayControl();
    ReceiveDisplayControl(const ReceiveDisplayControl&) = delete;
    ReceiveDisplayControl& operator=(const ReceiveDisplayControl&) = delete;

    // The window procedure's work for every message but creation.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    // --- the program's calls (Edit, Window, ReceiveDisplay)
    void SetText(std::string_view text);
    std::string Text() const { return view_.Bytes().Copy(0, view_.Size()); }
    Pos Length() const { return view_.Size(); }
    void Select(Pos start, Pos end, bool noScroll);
    void Selection(Pos& start, Pos& end) const { view_.Selection(start, end); }
    std::string TextRange(Pos from, Pos to) const { return view_.Bytes().Copy(from, to); }
    void ReplaceSel(std::string_view text);
    void ShowContent(std::shared_ptr<const DisplayContent> content);
    void ContentAppended();
    void ScrollCaret();
    std::int64_t LineCount() { return view_.Layout().ExactLineCount(); }

    // --- what the user can do, also for tests
    void Copy() const;  // nothing without a selection
    void SelectAll();

    // --- inspection, for tests
    DisplayView& View() { return view_; }
    int LineHeight() const { return lineHeight_; }
    int LeftMargin() const { return kLeftMargin; }
    int TopMargin() const { return kTopMargin; }
    std::chrono::microseconds LastPaint() const { return lastPaint_; }
    int Paints() const { return paints_; }

private:
    static constexpr int kLeftMargin = 2;  // pixels around the text
    static constexpr int kRightMargin = 2;
    static constexpr int kTopMargin = 1;
    static constexpr Pos kDeferRewrapBytes = Pos{4} << 20;
    static constexpr UINT kRewrapDelayMs = 150;
    static constexpr UINT kDragScrollMs = 50;
    static constexpr UINT_PTR kFrameTimer = 1;
    static constexpr UINT_PTR kRewrapTimer = 2;
    static constexpr UINT_PTR kDragTimer = 3;

    // font and geometry (receive_display_paint.cpp)
    void SetFont(HFONT font);
    void Measure(HFONT font);
    int WrapWidth() const;
    void ApplySize();
    void ApplyWidth();
    // painting (receive_display_paint.cpp)
    void Paint();
    void PaintLine(HDC dc, const DisplayView::Line& line, int y);
    void PlaceCaret(const DisplayView::Line* caretRow, int y);
    void RequestPaint();
    void PaintNow();
    void SyncScrollBar();
    // input (receive_display_input.cpp)
    bool OnKeyDown(WPARAM key);  // false: not a key of ours
    LRESULT OnChar(WPARAM code);
    void OnScroll(int request);
    void OnWheel(int delta);
    void OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
    DisplayView::Place HitPoint(POINT point);
    void DragScroll();
    void ShowMenu(POINT screen, bool byKey);
    void AfterMove();
    void Raise(unsigned code);

    HWND hwnd_;
    bool hasBar_;  // the template gave it WS_VSCROLL
    DisplayView view_;

    HFONT font_ = nullptr;  // the dialog's; not ours to delete
    HDC measureDc_ = nullptr;
    HGDIOBJ measureOldFont_ = nullptr;
    int lineHeight_ = 1;
    int ascent_ = 0;

    // The back buffer, kept between paints while the size stays.
    HDC bufferDc_ = nullptr;
    HBITMAP buffer_ = nullptr;
    HGDIOBJ bufferOld_ = nullptr;
    SIZE bufferSize_{};

    bool framePending_ = false;
    bool painted_ = false;
    std::chrono::steady_clock::time_point paintStart_{};
    std::chrono::microseconds lastPaint_{0};
    int paints_ = 0;

    bool focused_ = false;
    bool selecting_ = false;
    bool tracking_ = false;  // the user drags the scroll bar's thumb
    POINT dragPoint_{};
    int wheelRest_ = 0;
    UINT limitText_ = 0;
};

// The receive display of the window; nullptr for any other window.
ReceiveDisplayControl* DisplayOf(HWND hwnd);

}  // namespace platform::toolkit::detail
