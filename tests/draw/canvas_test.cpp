// The canvas: Rectangle and FillRect pixels, the brush's clear style, the
// lock, and the draw scope that detaches and unlocks on every way out.

#include "qt/draw/canvas.h"
#include "qt/draw/canvasdrawscope.h"

#include "core/base/exceptions.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace ardvane {
namespace {

// Drives a canvas over an in-memory image and compares single pixels with the pen and brush
// colours. The fixture attaches the canvas to a live painter, so a drawing call reaches the image
// and pixel() reads it back straight away. Tests that need no image build a bare canvas, to show
// what works detached and who may take the lock. The last test hands attaching and locking to a
// scope object and leaves it by an exception.
const QColor White(255, 255, 255);

// A white 12 x 10 image with a canvas attached to a painter on it.
class CanvasTest : public ::testing::Test
{
protected:
    CanvasTest() : image(12, 10, QImage::Format_RGB32)
    {
        image.fill(White);
        painter.begin(&image);
        canvas.SetHandle(&painter);
    }
    ~CanvasTest() override
    {
        // Detach before the painter ends, so the canvas never holds an ended painter.
        canvas.SetHandle(nullptr);
        painter.end();
    }
    QColor pixel(int x, int y) const { return image.pixelColor(x, y); }

    QImage image;
    QPainter painter;
    TCanvas canvas;
};

TEST_F(CanvasTest, RectangleOutlinesItsOuterPixelsAndFillsTheInside)
{
    canvas.Pen().SetColor(clRed);
    canvas.Brush().SetColor(clLime);
    // Covers columns 1 to 5 and rows 2 to 6: the pen takes the outer ring and the brush columns 2
    // to 4, rows 3 to 5.
    canvas.Rectangle(1, 2, 6, 7);

    const QColor red(255, 0, 0);
    const QColor lime(0, 255, 0);
    EXPECT_EQ(pixel(1, 2), red);
    EXPECT_EQ(pixel(5, 2), red);
    EXPECT_EQ(pixel(1, 6), red);
    EXPECT_EQ(pixel(5, 6), red);
    EXPECT_EQ(pixel(2, 3), lime);
    EXPECT_EQ(pixel(4, 5), lime);
    // Right and bottom are just outside.
    EXPECT_EQ(pixel(6, 4), White);
    EXPECT_EQ(pixel(3, 7), White);
    EXPECT_EQ(pixel(0, 2), White);
}

TEST_F(CanvasTest, ClearBrushLeavesTheInsideAndWritingAColourMakesItSolid)
{
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clLime);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Rectangle(0, 0, 6, 6);
    EXPECT_EQ(pixel(0, 0), QColor(Qt::black));
    EXPECT_EQ(pixel(3, 3), White);
    // With the clear style FillRect paints nothing, though the brush was given lime before.
    canvas.FillRect({7, 0, 10, 3});
    EXPECT_EQ(pixel(8, 1), White);

    canvas.Brush().SetColor(clAqua);
    EXPECT_EQ(canvas.Brush().Style(), TBrushStyle::bsSolid);
    canvas.FillRect({7, 0, 10, 3});
    EXPECT_EQ(pixel(8, 1), QColor(0, 255, 255));
    EXPECT_EQ(pixel(10, 1), White);
}

TEST_F(CanvasTest, WidePenStaysInsideTheRectangle)
{
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetWidth(2);
    canvas.Brush().SetColor(clLime);
    // The two-pixel pen covers 1 and 2 on the near sides, 7 and 8 on the far sides; the fill keeps
    // 3 to 6.
    canvas.Rectangle(1, 1, 9, 9);
    EXPECT_EQ(pixel(0, 0), White);
    EXPECT_EQ(pixel(1, 1), QColor(Qt::black));
    EXPECT_EQ(pixel(2, 2), QColor(Qt::black));
    EXPECT_EQ(pixel(3, 3), QColor(0, 255, 0));
    EXPECT_EQ(pixel(7, 7), QColor(Qt::black));
    EXPECT_EQ(pixel(9, 9), White);
}

TEST(CanvasDetachedTest, DrawingWithoutAPainterThrowsAndMeasuringWorks)
{
    TCanvas canvas;
    EXPECT_FALSE(canvas.HandleAllocated());
    EXPECT_THROW(canvas.Rectangle(0, 0, 5, 5), Exception);
    EXPECT_THROW(canvas.FillRect({0, 0, 5, 5}), Exception);
    EXPECT_EQ(canvas.TextWidth(QString()), 0);
    EXPECT_GT(canvas.TextWidth("WW"), canvas.TextWidth("W"));
    EXPECT_GT(canvas.TextHeight("W"), 0);
}

TEST(CanvasLockTest, LockIsRecursiveAndKeepsOtherThreadsOut)
{
    TCanvas canvas;
    canvas.Lock();
    canvas.Lock();
    EXPECT_EQ(canvas.LockCount(), 2);
    bool takenElsewhere = true;
    // The try needs a second thread, because the owner could take the recursive lock again. The
    // join makes the result ready before it is read.
    std::thread([&] { takenElsewhere = canvas.TryLock(); }).join();
    EXPECT_FALSE(takenElsewhere);

    canvas.Unlock();
    canvas.Unlock();
    EXPECT_EQ(canvas.LockCount(), 0);
    std::thread([&] {
        takenElsewhere = canvas.TryLock();
        // A lock taken here must be released by this same thread.
        if (takenElsewhere)
            canvas.Unlock();
    }).join();
    EXPECT_TRUE(takenElsewhere);
}

TEST(CanvasDrawScopeTest, AttachesForTheScopeAndUndoesEverythingOnAnException)
{
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setBackgroundMode(Qt::TransparentMode);
    TCanvas canvas;

    try {
        // Declared inside the try block, so unwinding destroys the scope before the handler runs
        // and the checks below see its cleanup.
        CanvasDrawScope scope(canvas, painter);
        EXPECT_EQ(canvas.Handle(), &painter);
        EXPECT_EQ(canvas.LockCount(), 1);
        painter.setBackgroundMode(Qt::OpaqueMode);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(canvas.Handle(), nullptr);
    EXPECT_EQ(canvas.LockCount(), 0);
    EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
}

} // namespace
} // namespace ardvane
