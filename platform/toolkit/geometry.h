// Points and rectangles in pixels, as the window operations speak them.
//
// A Rect is left/top inclusive and right/bottom exclusive, so its width is
// right - left. Client coordinates start at the top-left corner of a
// window's client area; screen coordinates at the top-left of the screen.
// Plain values: safe to copy and to pass between threads.
#pragma once

namespace platform::toolkit {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Point TopLeft() const { return {left, top}; }
    Point BottomRight() const { return {right, bottom}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform::toolkit
