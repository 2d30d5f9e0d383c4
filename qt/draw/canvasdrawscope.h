#pragma once
// The frame around one paint on a canvas: the painter's state is saved, the
// canvas locked and the painter attached; on every way out, an exception
// included, the painter is detached, the canvas unlocked and the painter's
// state restored, in that order.

#include "qt/draw/canvas.h"

#include <QPainter>

namespace ardvane {

class CanvasDrawScope
{
public:
    // Saves the painter's state, locks the canvas and attaches the painter.
    CanvasDrawScope(TCanvas &canvas, QPainter &painter) : m_canvas(canvas), m_painter(painter)
    {
        m_painter.save();
        m_canvas.Lock();
        m_canvas.SetHandle(&m_painter);
    }
    // Detaches the painter, unlocks the canvas and restores the painter's state.
    ~CanvasDrawScope()
    {
        m_canvas.SetHandle(nullptr);
        m_canvas.Unlock();
        m_painter.restore();
    }
    CanvasDrawScope(const CanvasDrawScope &) = delete;
    CanvasDrawScope &operator=(const CanvasDrawScope &) = delete;

private:
    TCanvas &m_canvas;
    QPainter &m_painter;
};

} // namespace ardvane
