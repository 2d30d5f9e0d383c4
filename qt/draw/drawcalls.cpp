/*
 * Draws classic push-button edges, text and focus marks by turning numeric flags into QPainter
 * calls. Each public call fetches the attached painter first, so a detached canvas throws even
 * where the call would otherwise return early. Colours and the font are read from the canvas at
 * each call and set on the painter. The text calls and SetBkMode leave their settings on the
 * painter for whatever is drawn next, while DrawFocusRect restores what it found.
 */
#include "qt/draw/drawcalls.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

namespace ardvane {

namespace {

// Two one-pixel lines along the top and left edges of rect in topLeft and
// along the bottom and right edges in bottomRight; the bottom-right pair
// takes the two corners that the lines share.
void drawEdgePair(QPainter &painter, const TRect &rect, const QColor &topLeft,
                  const QColor &bottomRight)
{
    if (rect.isEmpty())
        return;
    const int width = rect.width();
    const int height = rect.height();
    // For a rectangle 4 wide and 3 high at (0, 0), the top line covers x 0 to 2 and the left line
    // y 0 to 1. That leaves (3, 0) and (0, 2) to the other pair.
    painter.fillRect(QRect(rect.Left, rect.Top, width - 1, 1), topLeft);
    painter.fillRect(QRect(rect.Left, rect.Top, 1, height - 1), topLeft);
    painter.fillRect(QRect(rect.Left, rect.Bottom - 1, width, 1), bottomRight);
    painter.fillRect(QRect(rect.Right - 1, rect.Top, 1, height), bottomRight);
}

// The characters that a call with the given length draws: -1 stops at the
// first NUL character, as a C string would.
QString drawnText(const QString &text, int length)
{
    // Without a NUL, indexOf gives -1, and left(-1) returns the whole string.
    if (length < 0)
        return text.left(text.indexOf(QChar(0)));
    return text.left(length);
}

} // namespace

bool DrawFrameControl(TCanvas &canvas, TRect &rect, unsigned kind, unsigned state)
{
    QPainter &painter = canvas.painter();
    // The mask keeps only the low five bits, so modifiers pass: 0x2010 & 0x1F is still 0x10.
    if (kind != DFC_BUTTON || (state & 0x1F) != DFCS_BUTTONPUSH)
        return false;

    TRect edge = rect;
    drawEdgePair(painter, edge, resolveColor(clBtnHighlight), resolveColor(cl3DDkShadow));
    InflateRect(edge, -1, -1);
    drawEdgePair(painter, edge, resolveColor(cl3DLight), resolveColor(clBtnShadow));
    InflateRect(edge, -1, -1);
    // Two insets take four pixels from each dimension: a rectangle 4 wide has no face left, one 5
    // wide keeps a single column.
    if (!edge.isEmpty())
        painter.fillRect(edge.toQRect(), resolveColor(clBtnFace));

    if (state & DFCS_ADJUSTRECT)
        InflateRect(rect, -PushButtonEdgeWidth, -PushButtonEdgeWidth);
    return true;
}

int SetBkMode(TCanvas &canvas, int mode)
{
    QPainter &painter = canvas.painter();
    const int previous = painter.backgroundMode() == Qt::OpaqueMode ? OPAQUE : TRANSPARENT;
    if (mode == TRANSPARENT)
        painter.setBackgroundMode(Qt::TransparentMode);
    else if (mode == OPAQUE)
        painter.setBackgroundMode(Qt::OpaqueMode);
    else
        return 0;
    return previous;
}

int DrawText(TCanvas &canvas, const QString &text, int length, const TRect &rect, unsigned format)
{
    QPainter &painter = canvas.painter();
    int flags = (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
    }
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;

    painter.setFont(canvas.Font().Font());
    painter.setPen(resolveColor(canvas.Font().Color()));
    QRect drawn;
    painter.drawText(rect.toQRect(), flags, drawnText(text, length), &drawn);
    return drawn.height();
}

bool DrawState(TCanvas &canvas, const QString &text, int length, int x, int y, int width,
               int height, unsigned flags)
{
    QPainter &painter = canvas.painter();
    if ((flags & 0xF) != DST_TEXT)
        return false;

    const QString shown = length > 0 ? text.left(length) : text;
    int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    painter.setFont(canvas.Font().Font());
    QRect box(x, y, width, height);
    // Measuring against the painter's device makes the box fit the font as that device renders it.
    if (width == 0 && height == 0) {
        const QFontMetrics metrics(canvas.Font().Font(), painter.device());
        box.setSize(metrics.size(textFlags, shown));
        textFlags |= Qt::TextDontClip;
    }

    // The highlight copy must come first, so that the shadow copy covers it where they overlap.
    if (flags & DSS_DISABLED) {
        painter.setPen(resolveColor(clBtnHighlight));
        painter.drawText(box.translated(1, 1), textFlags, shown);
        painter.setPen(resolveColor(clBtnShadow));
    } else {
        painter.setPen(resolveColor(canvas.Font().Color()));
    }
    painter.drawText(box, textFlags, shown);
    return true;
}

void DrawFocusRect(TCanvas &canvas, const TRect &rect)
{
    QPainter &painter = canvas.painter();
    if (rect.isEmpty())
        return;

    // Each edge pixel is listed once: an inverted pixel inverted again would
    // vanish, so the corners must not be counted by two edges.
    QPolygon dots;
    // Parity counts from the rectangle's own corner, so equal rectangles give equal dots: from
    // (10, 20), the point (11, 20) is skipped and (11, 21) passes.
    const auto add = [&](int x, int y) {
        if ((x - rect.Left + y - rect.Top) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        add(x, rect.Top);
        // In a rectangle one pixel high, both edges are the same row, which is added once.
        if (rect.Bottom - 1 > rect.Top)
            add(x, rect.Bottom - 1);
    }
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        add(rect.Left, y);
        if (rect.Right - 1 > rect.Left)
            add(rect.Right - 1, y);
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        // Inversion ignores the pen's colour; width 0 keeps dots one pixel under any scaling.
        painter.setPen(QPen(Qt::white, 0));
    } else {
        painter.setPen(QPen(resolveColor(canvas.Pen().Color()), 0));
    }
    painter.drawPoints(dots);
    painter.restore();
}

} // namespace ardvane
