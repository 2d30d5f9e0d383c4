#pragma once
// The rectangle of the drawing calls: left and top inside, right and bottom
// just outside, as the button's item rectangle (0, 0, Width, Height) is.

#include <QRect>

namespace ardvane {

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    // True when the rectangle holds no pixel.
    bool isEmpty() const { return Right <= Left || Bottom <= Top; }
    // The same pixels as a QRect (whose right and bottom are inside).
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect fromQRect(const QRect &rect)
    {
        return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    }

    friend bool operator==(const TRect &, const TRect &) = default;
};

// Moves the left and right edges dx outward and the top and bottom edges dy
// outward; negative values shrink. Nothing stops a rectangle from turning
// inside out: an empty rectangle simply draws nothing.
inline void InflateRect(TRect &rect, int dx, int dy)
{
    rect.Left -= dx;
    rect.Top -= dy;
    rect.Right += dx;
    rect.Bottom += dy;
}

// Moves the rectangle dx to the right and dy down.
inline void OffsetRect(TRect &rect, int dx, int dy)
{
    rect.Left += dx;
    rect.Top += dy;
    rect.Right += dx;
    rect.Bottom += dy;
}

} // namespace ardvane
