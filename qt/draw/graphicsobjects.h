#pragma once
// The three drawing tools that a canvas carries: pen, brush and font. They
// are plain values; the canvas applies them to its painter for each call, so
// changing one never touches a painter that is not being drawn on.

#include "qt/draw/color.h"

#include <QFont>

namespace ardvane {

// Outline colour and width of Rectangle.
class TPen
{
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }
    // Line width in pixels; values below 1 draw one pixel wide.
    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width; }

private:
    TColor m_color = clBlack;
    int m_width = 1;
};

enum class TBrushStyle { bsSolid, bsClear };

// Fill of Rectangle and FillRect. A clear brush fills nothing.
class TBrush
{
public:
    TColor Color() const { return m_color; }
    // Stores the colour and makes a clear brush solid again.
    void SetColor(TColor color)
    {
        m_color = color;
        m_style = TBrushStyle::bsSolid;
    }
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style) { m_style = style; }

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = TBrushStyle::bsSolid;
};

// Typeface, size and style of the text calls, and the colour they write in.
class TFont
{
public:
    const QFont &Font() const { return m_font; }
    // Takes face, size and style; keeps the colour.
    void Assign(const QFont &font) { m_font = font; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }

private:
    QFont m_font;
    TColor m_color = clWindowText;
};

} // namespace ardvane
