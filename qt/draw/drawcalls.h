#pragma once
// The classic desktop drawing calls that an owner-drawn control uses, drawn
// with QPainter on a canvas's attached painter. Each call reads the canvas's
// font for text; system colours are resolved from the application palette
// at the time of the call. Every call throws Exception when the canvas has
// no painter attached.

#include "qt/draw/canvas.h"
#include "qt/draw/rect.h"

#include <QString>

namespace ardvane {

// DrawFrameControl: kinds and states.
inline constexpr unsigned DFC_BUTTON = 4;
inline constexpr unsigned DFCS_BUTTONPUSH = 0x0010;
inline constexpr unsigned DFCS_INACTIVE = 0x0100;
inline constexpr unsigned DFCS_ADJUSTRECT = 0x2000;

// SetBkMode: background modes of text.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText: format flags.
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOPREFIX = 0x0800;

// DrawState: content kinds and looks.
inline constexpr unsigned DST_TEXT = 0x0001;
inline constexpr unsigned DSS_DISABLED = 0x0020;

// Width of the raised push-button edge, in pixels on each side.
inline constexpr int PushButtonEdgeWidth = 2;

// Draws a frame control of the given kind in rect. Only DFC_BUTTON with
// DFCS_BUTTONPUSH is known: a two-pixel raised bevel (outer pair
// clBtnHighlight top and left, cl3DDkShadow bottom and right; inner pair
// cl3DLight and clBtnShadow) around a clBtnFace inside. DFCS_INACTIVE draws
// the same edge, as an edge has no disabled look. With DFCS_ADJUSTRECT, rect
// is shrunk to the inside of the edge. Returns false, drawing nothing and
// leaving rect alone, for any other kind.
bool DrawFrameControl(TCanvas &canvas, TRect &rect, unsigned kind, unsigned state);

// Sets how text is backed: TRANSPARENT leaves what lies under the glyphs,
// OPAQUE fills the text's box with the painter's background first. Returns
// the mode before the call, or 0 (changing nothing) for an unknown mode.
int SetBkMode(TCanvas &canvas, int mode);

// Writes text (its first length characters, or up to a NUL character when
// length is -1) in rect with the canvas font and font colour, clipped to
// rect: at its left, or centred with DT_CENTER, and at its top. With
// DT_SINGLELINE, line breaks do not break the line and DT_VCENTER centres it
// vertically. Unless DT_NOPREFIX is given, an ampersand is not drawn and
// underlines the character after it, and two ampersands draw one. Returns
// the height of the text drawn.
int DrawText(TCanvas &canvas, const QString &text, int length, const TRect &rect, unsigned format);

// Writes text (its first length characters; all of it when length is 0)
// with its top-left corner at (x, y), clipped to width x height unless both
// are 0. DST_TEXT draws ampersands as they are. DSS_DISABLED gives the
// embossed disabled look: the text once one pixel right and down in
// clBtnHighlight, then in place in clBtnShadow; without it, the text is
// written in the canvas font colour. Returns false, drawing nothing, when
// the content kind is not DST_TEXT.
bool DrawState(TCanvas &canvas, const QString &text, int length, int x, int y, int width,
               int height, unsigned flags);

// Draws the dotted focus rectangle on the edge pixels of rect: every other
// pixel, starting at the top-left corner, is inverted, so the mark shows on
// any face colour and a second call with the same rect takes it away again.
// Where the painter cannot invert, the dots are drawn in the pen colour.
void DrawFocusRect(TCanvas &canvas, const TRect &rect);

} // namespace ardvane
