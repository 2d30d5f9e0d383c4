// The drawing calls: rectangle arithmetic, the raised push-button edge,
// centred single-line text with and without mnemonic handling, embossed
// disabled text, the focus rectangle and the background mode.

#include "qt/draw/canvasdrawscope.h"
#include "qt/draw/drawcalls.h"

#include "core/base/exceptions.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace ardvane {
namespace {

// Draws into small images and judges the result by exact pixel colours, by the box around all
// drawn pixels and by counts of one colour. The fixture installs a palette of distinct greys for
// the whole application, because the drawing calls take no palette, and restores the old one
// afterwards. A test draws through the attached canvas and then calls drawn(), which detaches it
// and ends the painter, so drawing comes first and pixel checks after. Text cases mostly compare
// whole images from textImage(), which uses a canvas and painter of its own. Rectangles keep right
// and bottom just outside, and inflating one may push its edges past each other.
TEST(RectTest, InflateAndOffsetMoveTheEdges)
{
    struct Row
    {
        const char *name;
        void (*move)(TRect &, int, int);
        int dx, dy;
        TRect expected;
    };
    const Row rows[] = {
        {"inflate outward", InflateRect, 2, 1, {8, 19, 32, 41}},
        {"inflate inward", InflateRect, -4, -4, {14, 24, 26, 36}},
        {"inflate past empty", InflateRect, -11, 0, {21, 20, 19, 40}},
        {"offset right and down", OffsetRect, 1, 1, {11, 21, 31, 41}},
        {"offset left and up", OffsetRect, -10, -20, {0, 0, 20, 20}},
    };
    for (const Row &row : rows) {
        TRect rect{10, 20, 30, 40};
        row.move(rect, row.dx, row.dy);
        EXPECT_EQ(rect, row.expected) << row.name;
    }
    EXPECT_TRUE((TRect{21, 20, 19, 40}).isEmpty());
    EXPECT_EQ((TRect{1, 2, 5, 9}).toQRect(), QRect(1, 2, 4, 7));
}

// A white image with a canvas attached, under a palette whose bevel colours
// all differ, and a font drawn without antialiasing so that every glyph
// pixel is exactly the colour written.
class DrawCallsTest : public ::testing::Test
{
protected:
    // The alpha byte is 0xFF throughout because pixel() returns it so for an RGB32 image; without
    // it no comparison would match.
    static constexpr QRgb Light = 0xFFF0F0F0;
    static constexpr QRgb Midlight = 0xFFD0D0D0;
    static constexpr QRgb Button = 0xFFB0B0B0;
    static constexpr QRgb Dark = 0xFF707070;
    static constexpr QRgb Shadow = 0xFF303030;
    static constexpr QRgb Background = 0xFFFFFFFF;

    DrawCallsTest() : image(60, 30, QImage::Format_RGB32)
    {
        // The saved member is initialised before this body runs, so it holds the palette from
        // before the change.
        QPalette palette = saved;
        palette.setColor(QPalette::Light, QColor::fromRgb(Light));
        palette.setColor(QPalette::Midlight, QColor::fromRgb(Midlight));
        palette.setColor(QPalette::Button, QColor::fromRgb(Button));
        palette.setColor(QPalette::Dark, QColor::fromRgb(Dark));
        palette.setColor(QPalette::Shadow, QColor::fromRgb(Shadow));
        QGuiApplication::setPalette(palette);

        QFont font;
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        canvas.Font().Assign(font);
        canvas.Font().SetColor(clBlack);
        image.fill(Background);
        painter.begin(&image);
        canvas.SetHandle(&painter);
    }
    ~DrawCallsTest() override
    {
        canvas.SetHandle(nullptr);
        // drawn() may have ended the painter already, and ending an inactive painter makes Qt
        // print a warning.
        if (painter.isActive())
            painter.end();
        QGuiApplication::setPalette(saved);
    }

    // Ends the painting and hands out what was drawn.
    const QImage &drawn()
    {
        // Call this once per painting: afterwards the canvas has no painter, and a drawing call on
        // it throws until one is attached again.
        canvas.SetHandle(nullptr);
        painter.end();
        return image;
    }
    // The smallest rectangle holding every pixel that is not background.
    static QRect ink(const QImage &picture)
    {
        // Starts as a null rectangle, which adds nothing to a union, and stays null if nothing was
        // drawn. Pixels (3, 4) and (6, 5) give QRect(3, 4, 4, 2).
        QRect bounds;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != Background)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    }
    static int count(const QImage &picture, QRgb colour)
    {
        int found = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                found += picture.pixel(x, y) == colour;
        return found;
    }
    // What DrawText draws of text in the image's full rectangle.
    static QImage textImage(const QString &text, unsigned format)
    {
        // Size, font and colour match the fixture's, so that images and ink positions can be
        // compared with each other and with the fixture's image.
        QImage picture(60, 30, QImage::Format_RGB32);
        picture.fill(Background);
        QPainter textPainter(&picture);
        TCanvas textCanvas;
        QFont font;
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        textCanvas.Font().Assign(font);
        textCanvas.Font().SetColor(clBlack);
        // Declared last and so destroyed first, detaching the canvas while the painter still
        // exists.
        CanvasDrawScope scope(textCanvas, textPainter);
        DrawText(textCanvas, text, -1, {0, 0, 60, 30}, format);
        return picture;
    }

    const QPalette saved = QGuiApplication::palette();
    QImage image;
    QPainter painter;
    TCanvas canvas;
};

// The bevel takes two pixels on each side, so the adjusted rectangle shrinks from {0, 0, 20, 10}
// to {2, 2, 18, 8}. The outer ring's far sides are column 19 and row 9, the inner ring's column 18
// and row 8.
TEST_F(DrawCallsTest, PushButtonEdgeIsATwoPixelBevelAndAdjustsTheRect)
{
    TRect rect{0, 0, 20, 10};
    EXPECT_TRUE(DrawFrameControl(canvas, rect, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
    EXPECT_EQ(rect, (TRect{2, 2, 18, 8}));
    const QImage &picture = drawn();

    struct Row
    {
        const char *name;
        int x, y;
        QRgb expected;
    };
    const Row rows[] = {
        {"outer top", 10, 0, Light},
        {"outer left", 0, 5, Light},
        {"outer bottom", 10, 9, Shadow},
        {"outer right", 19, 5, Shadow},
        {"bottom-right corner", 19, 9, Shadow},
        {"inner top", 10, 1, Midlight},
        {"inner left", 1, 5, Midlight},
        {"inner bottom", 10, 8, Dark},
        {"inner right", 18, 5, Dark},
        {"inside", 10, 5, Button},
        {"outside", 20, 5, Background},
    };
    for (const Row &row : rows)
        EXPECT_EQ(picture.pixel(row.x, row.y), row.expected) << row.name;
}

TEST_F(DrawCallsTest, UnknownFrameKindDrawsNothing)
{
    TRect rect{0, 0, 20, 10};
    EXPECT_FALSE(DrawFrameControl(canvas, rect, 1, DFCS_ADJUSTRECT));
    // The adjust flag has no effect when the kind is refused.
    EXPECT_EQ(rect, (TRect{0, 0, 20, 10}));
    EXPECT_TRUE(ink(drawn()).isNull());
}

TEST_F(DrawCallsTest, TextIsCentredOnOneLineAndClippedToTheRect)
{
    const QImage centred = textImage("Ab", DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    const QRect bounds = ink(centred);
    ASSERT_FALSE(bounds.isNull());
    // Left plus right plus one is twice the centre: ink in columns 20 to 39 gives 60, the image's
    // width. The centre may be off by one pixel across and three down; the vertical limit is wider
    // because "Ab" has no descender and its ink need not sit in the middle of the line.
    EXPECT_LE(std::abs(bounds.left() + bounds.right() + 1 - 60), 2);
    EXPECT_LE(std::abs(bounds.top() + bounds.bottom() + 1 - 30), 6);

    // A line break does not break the line: the text stays as high as one.
    const QImage broken = textImage("Ab\nAb", DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    EXPECT_LE(ink(broken).height(), bounds.height());
    // Both halves stand side by side, hence the greater width.
    EXPECT_GT(ink(broken).width(), bounds.width());

    // Text wider than the rectangle is cut at its edges.
    QRect clip(20, 0, 20, 30);
    // The clip covers columns 20 to 39 of a 60-pixel image, which leaves room on both sides for
    // stray ink to show. Centred text this wide overflows both edges.
    DrawText(canvas, "WWWWWWWWWW", -1, TRect::fromQRect(clip), DT_SINGLELINE | DT_CENTER);
    const QRect cut = ink(drawn());
    EXPECT_EQ(cut.left(), 20);
    EXPECT_EQ(cut.right(), 39);
}

TEST_F(DrawCallsTest, AmpersandsFollowTheMnemonicRules)
{
    const unsigned centred = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    // Two ampersands draw one.
    EXPECT_EQ(textImage("A&&B", centred), textImage("A&B", centred | DT_NOPREFIX));
    // One ampersand is not drawn; it underlines the character after it.
    const QImage underlined = textImage("A&B", centred);
    // The same letters without an underline. The underline adds black pixels and reaches lower,
    // while the equal left edge shows that the hidden ampersand takes no width: if it did, the
    // centred text would start further left.
    const QImage plain = textImage("AB", centred | DT_NOPREFIX);
    EXPECT_NE(underlined, plain);
    EXPECT_GT(count(underlined, 0xFF000000), count(plain, 0xFF000000));
    EXPECT_GT(ink(underlined).bottom(), ink(plain).bottom());
    EXPECT_EQ(ink(underlined).left(), ink(plain).left());
    // Without mnemonic handling the ampersand is drawn.
    EXPECT_GT(ink(textImage("A&B", centred | DT_NOPREFIX)).width(), ink(plain).width());
    // A length of -1 ends at a NUL character.
    EXPECT_EQ(textImage(QString("AB") + QChar(0) + "CD", centred), plain);
}

TEST_F(DrawCallsTest, StateOfAnUnknownContentKindDrawsNothing)
{
    // The kind shares one flag word with the state, so the disabled flag alone, with kind 0, must
    // not pass for text.
    for (const unsigned kind : {0u, 2u, 0xFu}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(DrawState(canvas, "A&B", 0, 10, 5, 0, 0, DSS_DISABLED | kind));
    }
    EXPECT_TRUE(ink(drawn()).isNull());
}

TEST_F(DrawCallsTest, DisabledStateTextIsEmbossedWithLiteralAmpersands)
{
    EXPECT_TRUE(DrawState(canvas, "A&B", 0, 10, 5, 0, 0, DSS_DISABLED | DST_TEXT));
    const QImage picture = drawn();
    EXPECT_GT(count(picture, Light), 0);
    EXPECT_GT(count(picture, Dark), 0);
    EXPECT_EQ(count(picture, 0xFF000000), 0) << "no pixel in the font colour";
    // The light copy lies one pixel right and down of the shadow copy.
    const QRect bounds = ink(picture);
    // The shadow copy is the leftmost ink, so its left edge is that of text drawn from column 0,
    // moved by the 10 passed to DrawState.
    EXPECT_EQ(bounds.left(), ink(textImage("A&B", DT_NOPREFIX)).left() + 10);

    // Drawn as "A&B", the ampersand included: wider than "AB".
    QImage plain(60, 30, QImage::Format_RGB32);
    plain.fill(Background);
    {
        // The block ends the painting before the image is read. The canvas is free to attach here
        // because drawn() has detached it.
        QPainter plainPainter(&plain);
        CanvasDrawScope scope(canvas, plainPainter);
        DrawState(canvas, "AB", 0, 10, 5, 0, 0, DSS_DISABLED | DST_TEXT);
    }
    // Both pictures carry the same one-pixel emboss, so the extra width comes from the ampersand.
    EXPECT_GT(bounds.width(), ink(plain).width());
}

TEST_F(DrawCallsTest, FocusRectInvertsEveryOtherEdgePixelAndASecondCallUndoesIt)
{
    painter.fillRect(0, 0, 60, 30, QColor::fromRgb(Button));
    const TRect rect{4, 4, 17, 11};
    DrawFocusRect(canvas, rect);
    painter.end();
    // A deep copy, so the second call cannot change the picture checked here.
    const QImage once = image.copy();
    // Inverting the whole value would clear the alpha byte, so only the colour bytes are kept and
    // alpha is put back: 0xB0B0B0 becomes 0x4F4F4F.
    const QRgb inverted = 0xFF000000 | (~Button & 0xFFFFFF);

    EXPECT_EQ(once.pixel(4, 4), inverted) << "top-left corner";
    EXPECT_EQ(once.pixel(5, 4), Button);
    EXPECT_EQ(once.pixel(6, 4), inverted);
    EXPECT_EQ(once.pixel(4, 6), inverted) << "left edge";
    EXPECT_EQ(once.pixel(16, 10), inverted) << "bottom-right corner, listed once";
    EXPECT_EQ(once.pixel(8, 7), Button) << "inside";
    EXPECT_EQ(once.pixel(17, 4), Button) << "just outside";
    // The edge of a 13 by 7 rectangle has 2 * (13 + 7) - 4 = 36 pixels, and every other one is 18.
    // A corner inverted twice would cancel out and lower the count.
    EXPECT_EQ(count(once, inverted), 18);

    // The canvas still points to this painter, so beginning again is enough to draw through it.
    painter.begin(&image);
    DrawFocusRect(canvas, rect);
    EXPECT_EQ(count(drawn(), inverted), 0);
}

TEST_F(DrawCallsTest, BackgroundModeReportsThePreviousMode)
{
    EXPECT_EQ(SetBkMode(canvas, OPAQUE), TRANSPARENT);
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode);
    // An unknown mode returns 0 and changes nothing, which is why the next call still reports
    // OPAQUE.
    EXPECT_EQ(SetBkMode(canvas, 7), 0);
    EXPECT_EQ(SetBkMode(canvas, TRANSPARENT), OPAQUE);
    EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
}

// The arguments are of kinds accepted with a painter attached, so the missing painter is what
// makes each call throw.
TEST(DrawCallsDetachedTest, EveryCallNeedsAnAttachedPainter)
{
    TCanvas canvas;
    TRect rect{0, 0, 10, 10};
    EXPECT_THROW(DrawFrameControl(canvas, rect, DFC_BUTTON, DFCS_BUTTONPUSH), Exception);
    EXPECT_THROW(SetBkMode(canvas, TRANSPARENT), Exception);
    EXPECT_THROW(DrawText(canvas, "A", -1, rect, DT_SINGLELINE), Exception);
    EXPECT_THROW(DrawState(canvas, "A", 0, 0, 0, 0, 0, DST_TEXT), Exception);
    EXPECT_THROW(DrawFocusRect(canvas, rect), Exception);
}

} // namespace
} // namespace ardvane
