#pragma once
// A drawing surface with a pen, a brush and a font over a QPainter. The
// painter (the canvas's "handle") is attached for the length of one paint
// and detached afterwards; the tools outlive it, so a control keeps one
// canvas for all its paints and only the painter changes.

#include "qt/draw/graphicsobjects.h"
#include "qt/draw/rect.h"

#include <QString>

#include <atomic>
#include <mutex>

class QPainter;

namespace ardvane {

class TCanvas
{
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    TPen &Pen() { return m_pen; }
    const TPen &Pen() const { return m_pen; }
    TBrush &Brush() { return m_brush; }
    const TBrush &Brush() const { return m_brush; }
    TFont &Font() { return m_font; }
    const TFont &Font() const { return m_font; }

    // The attached painter, or null. The canvas never owns it.
    QPainter *Handle() const { return m_painter; }
    // Attaches a painter; null detaches. The caller keeps the painter alive
    // while it is attached.
    void SetHandle(QPainter *painter) { m_painter = painter; }
    bool HandleAllocated() const { return m_painter != nullptr; }
    // The attached painter; throws Exception when none is attached, so that
    // drawing on a detached canvas is an error rather than a silent no-op.
    QPainter &painter() const;

    // The canvas's own lock: recursive, held by one thread at a time.
    void Lock();
    // Releases one Lock(); the caller must hold the lock.
    void Unlock();
    // Takes the lock when no other thread holds it; true when taken.
    bool TryLock();
    // How many Lock() calls are not yet released.
    int LockCount() const { return m_lockCount.load(); }

    // Fills the pixels from (left, top) up to but not including (right,
    // bottom) with the brush (unless it is clear) and outlines them with the
    // pen, whose lines lie inside those pixels. Throws when detached.
    void Rectangle(int left, int top, int right, int bottom);
    // Fills the rectangle with the brush; a clear brush fills nothing. Throws
    // when detached.
    void FillRect(const TRect &rect);
    // Width in pixels of the text on one line in the canvas font.
    int TextWidth(const QString &text) const;
    // Height in pixels of a line of the canvas font.
    int TextHeight(const QString &text) const;

private:
    TPen m_pen;
    TBrush m_brush;
    TFont m_font;
    QPainter *m_painter = nullptr;
    std::recursive_mutex m_lock;
    std::atomic<int> m_lockCount = 0;
};

} // namespace ardvane
