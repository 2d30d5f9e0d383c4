#pragma once
// The colour value that the window's form description and the colour button
// speak: 32 bits, either an RGB colour with red in the low byte, or, when the
// high byte is 0xFF, a system colour whose index is the low byte. A system
// colour is resolved to the current palette each time it is drawn, so a
// theme change shows at the next paint without rewriting any property.

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace ardvane {

using TColor = std::uint32_t;

// High byte of a system colour; the low byte is the system colour index.
inline constexpr TColor clSystemColor = 0xFF000000;

// An RGB colour value with red in the low byte.
constexpr TColor rgbColor(int red, int green, int blue)
{
    return TColor(red & 0xFF) | TColor(green & 0xFF) << 8 | TColor(blue & 0xFF) << 16;
}

// True when the value names a system colour (high byte 0xFF).
constexpr bool isSystemColor(TColor color)
{
    return (color & 0xFF000000) == clSystemColor;
}

// Named RGB colours.
inline constexpr TColor clBlack = rgbColor(0x00, 0x00, 0x00);
inline constexpr TColor clRed = rgbColor(0xFF, 0x00, 0x00);
inline constexpr TColor clLime = rgbColor(0x00, 0xFF, 0x00);
inline constexpr TColor clAqua = rgbColor(0x00, 0xFF, 0xFF);
inline constexpr TColor clWhite = rgbColor(0xFF, 0xFF, 0xFF);

// "No colour". Not a system colour: resolveColor() reads its low three bytes
// like any RGB value (white); a control that gives it another meaning must
// test for it before resolving.
inline constexpr TColor clNone = 0x1FFFFFFF;

// The system colours in use, by their system colour index. Every index from
// 0 to 30 but 25 has a palette entry, named or not.
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;

// The colour to draw for a value: a system colour is looked up in the given
// palette (an index without a palette entry, 25 or one above 30, resolves to
// black),
// any other value is taken as RGB from its low three bytes, opaque.
QColor resolveColor(TColor color, const QPalette &palette);

// As above, with the application's current palette.
QColor resolveColor(TColor color);

} // namespace ardvane
