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
inline constexpr TColor clMaroon = rgbColor(0x80, 0x00, 0x00);
inline constexpr TColor clGreen = rgbColor(0x00, 0x80, 0x00);
inline constexpr TColor clOlive = rgbColor(0x80, 0x80, 0x00);
inline constexpr TColor clNavy = rgbColor(0x00, 0x00, 0x80);
inline constexpr TColor clPurple = rgbColor(0x80, 0x00, 0x80);
inline constexpr TColor clTeal = rgbColor(0x00, 0x80, 0x80);
inline constexpr TColor clGray = rgbColor(0x80, 0x80, 0x80);
inline constexpr TColor clSilver = rgbColor(0xC0, 0xC0, 0xC0);
inline constexpr TColor clRed = rgbColor(0xFF, 0x00, 0x00);
inline constexpr TColor clLime = rgbColor(0x00, 0xFF, 0x00);
inline constexpr TColor clYellow = rgbColor(0xFF, 0xFF, 0x00);
inline constexpr TColor clBlue = rgbColor(0x00, 0x00, 0xFF);
inline constexpr TColor clFuchsia = rgbColor(0xFF, 0x00, 0xFF);
inline constexpr TColor clAqua = rgbColor(0x00, 0xFF, 0xFF);
inline constexpr TColor clWhite = rgbColor(0xFF, 0xFF, 0xFF);

// "No colour". Not a system colour: resolveColor() reads its low three bytes
// like any RGB value (white); a control that gives it another meaning must
// test for it before resolving.
inline constexpr TColor clNone = 0x1FFFFFFF;

// System colours, by their system colour index.
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

// Where a system colour comes from in a palette. One table, in color.cpp,
// maps every system colour index to one of these.
struct SystemColorSource
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The palette entry that stands for a system colour index; false for an
// index that has no entry (the colour then resolves to black).
bool systemColorSource(int index, SystemColorSource *source);

// The colour to draw for a value: a system colour is looked up in the given
// palette, any other value is taken as RGB from its low three bytes, opaque.
QColor resolveColor(TColor color, const QPalette &palette);

// As above, with the application's current palette.
QColor resolveColor(TColor color);

} // namespace ardvane
