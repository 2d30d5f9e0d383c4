#include "qt/draw/canvas.h"

#include "core/base/exceptions.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace ardvane {

namespace {

// Text is measured for the device being drawn on when there is one, so that
// a caption centred by measurement lands where the painter puts its glyphs.
QFontMetrics metricsFor(const QFont &font, const QPainter *painter)
{
    if (painter && painter->device())
        return QFontMetrics(font, painter->device());
    return QFontMetrics(font);
}

} // namespace

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() = default;

QPainter &TCanvas::painter() const
{
    if (!m_painter)
        throw Exception("The canvas has no painter to draw on");
    return *m_painter;
}

void TCanvas::Lock()
{
    m_lock.lock();
    ++m_lockCount;
}

void TCanvas::Unlock()
{
    --m_lockCount;
    m_lock.unlock();
}

bool TCanvas::TryLock()
{
    if (!m_lock.try_lock())
        return false;
    ++m_lockCount;
    return true;
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    QPainter &target = painter();
    const TRect rect{left, top, right, bottom};
    if (rect.isEmpty())
        return;
    if (m_brush.Style() == TBrushStyle::bsSolid)
        target.fillRect(rect.toQRect(), resolveColor(m_brush.Color()));
    // The outline is filled band by band rather than stroked so that its
    // pixels do not depend on the painter's pen rasterisation rules.
    const QColor line = resolveColor(m_pen.Color());
    const int width = std::max(1, std::min({m_pen.Width(), rect.width(), rect.height()}));
    target.fillRect(QRect(left, top, rect.width(), width), line);
    target.fillRect(QRect(left, bottom - width, rect.width(), width), line);
    target.fillRect(QRect(left, top, width, rect.height()), line);
    target.fillRect(QRect(right - width, top, width, rect.height()), line);
}

void TCanvas::FillRect(const TRect &rect)
{
    QPainter &target = painter();
    if (rect.isEmpty() || m_brush.Style() == TBrushStyle::bsClear)
        return;
    target.fillRect(rect.toQRect(), resolveColor(m_brush.Color()));
}

int TCanvas::TextWidth(const QString &text) const
{
    return metricsFor(m_font.Font(), m_painter).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &) const
{
    return metricsFor(m_font.Font(), m_painter).height();
}

} // namespace ardvane
