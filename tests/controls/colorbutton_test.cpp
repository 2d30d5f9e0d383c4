// The colour button: its looks sampled from rendered pixels, the hover
// switch, repaint requests, the active-default rule, and the push button's
// own clicks.

#include "widgets/colorbutton.h"

#include "core/base/exceptions.h"
#include "qt/draw/canvasdrawscope.h"
#include "widgets/mouseenterleave.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace ardvane {
namespace {

// Palette colours that all differ, so every sampled pixel tells which piece
// of the button painted it.
constexpr QRgb Light = 0xFFF0F0F0;
// The top byte is FF in these colours because pixel() on a Format_RGB32 image returns opaque
// values, and the tests compare the whole QRgb.
constexpr QRgb Midlight = 0xFFD0D0D0;
constexpr QRgb Button = 0xFFB0B0B0;
constexpr QRgb Dark = 0xFF707070;
constexpr QRgb Shadow = 0xFF303030;
// The outline is drawn in clWindowFrame, and the tests expect this colour for it.
constexpr QRgb WindowText = 0xFF101010;
constexpr QRgb ButtonText = 0xFF202060;

// A colour button with an RGB face and caption colour, under the palette
// above, with a font drawn without antialiasing so that caption pixels are
// exactly ForeColor.
class ColorButtonTest : public ::testing::Test
{
protected:
    ColorButtonTest()
    {
        // Starting from a copy of the saved palette leaves the roles not set below as they were.
        QPalette palette = saved;
        palette.setColor(QPalette::Light, QColor::fromRgb(Light));
        palette.setColor(QPalette::Midlight, QColor::fromRgb(Midlight));
        palette.setColor(QPalette::Button, QColor::fromRgb(Button));
        palette.setColor(QPalette::Dark, QColor::fromRgb(Dark));
        palette.setColor(QPalette::Shadow, QColor::fromRgb(Shadow));
        palette.setColor(QPalette::WindowText, QColor::fromRgb(WindowText));
        palette.setColor(QPalette::ButtonText, QColor::fromRgb(ButtonText));
        QApplication::setPalette(palette);

        // Created after the palette is installed, so that the button starts out under the test
        // colours.
        button = std::make_unique<TColorButton>();
        QFont font = button->font();
        // A size in pixels keeps the caption's height from depending on the screen's resolution.
        font.setPixelSize(13);
        font.setStyleStrategy(QFont::NoAntialias);
        button->setFont(font);
        button->setText("Kaydet");
        button->SetBackColor(FaceColor);
        button->SetForeColor(clLime);
    }
    ~ColorButtonTest() override
    {
        // The button goes first, so it does not live through the second palette change. Without
        // the restore, the next fixture would save the test palette as if it were the
        // application's own.
        button.reset();
        QApplication::setPalette(saved);
    }

    // What DrawButton paints for the given state bits.
    QImage draw(unsigned state)
    {
        QImage image(button->size(), QImage::Format_RGB32);
        // White is none of the palette colours above, so a spot that was left unpainted cannot
        // pass for a piece of the button.
        image.fill(Qt::white);
        QPainter painter(&image);
        TCanvas canvas;
        // Ties the canvas to the painter; drawing without this throws, as a test below checks.
        // Declared last of the three, the scope ends before the canvas and the painter it refers
        // to.
        CanvasDrawScope scope(canvas, painter);
        // The canvas gets the button's font by hand here. The paint event test compares this image
        // with render() pixel by pixel, so both must draw with the same font.
        canvas.Font().Assign(button->font());
        button->DrawButton(canvas, TRect::fromQRect(button->rect()), state);
        return image;
    }
    // What the button paints for itself, through its paint event.
    QImage render()
    {
        QImage image(button->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        button->render(&image);
        return image;
    }
    // Pixels of the given colour in the middle of the button, away from
    // outline, edge and focus mark.
    static int countInMiddle(const QImage &image, QRgb colour)
    {
        // The margin of 6 leaves out the outline and edge, which reach pixel 2 at most, and the
        // focus mark at pixel 4. At 75 by 25 the loops cover columns 6 to 68 and rows 6 to 18.
        // Each match adds 1, since the comparison converts to an int.
        int found = 0;
        for (int y = 6; y < image.height() - 6; ++y)
            for (int x = 6; x < image.width() - 6; ++x)
                found += image.pixel(x, y) == colour;
        return found;
    }
    // The smallest rectangle around the pixels of the given colour.
    static QRect bounds(const QImage &image, QRgb colour)
    {
        // A null rectangle adds nothing to a union, so the first match yields its own 1 by 1
        // square, and no match leaves the result null. Pixels (3, 2) and (5, 4), for example, give
        // left 3, top 2, width 3 and height 3.
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    found |= QRect(x, y, 1, 1);
        return found;
    }
    // The pointer's enter and leave messages, as the watcher sends them.
    void enter()
    {
        QEvent event(CM_MOUSEENTER);
        // sendEvent delivers before it returns, so callers can read the new colour at once, and
        // the event may live on the stack.
        QApplication::sendEvent(button.get(), &event);
    }
    void leave()
    {
        QEvent event(CM_MOUSELEAVE);
        QApplication::sendEvent(button.get(), &event);
    }

    // This and Face are one colour in two types: the TColor written to the button and the QRgb
    // read back from its pixels. Change them together.
    static constexpr TColor FaceColor = rgbColor(0x20, 0x40, 0x80);
    static constexpr QRgb Face = 0xFF204080;
    static constexpr QRgb Lime = 0xFF00FF00;
    // Set before the constructor's body runs, so it holds the palette from before the test colours
    // go in.
    const QPalette saved = QApplication::palette();
    std::unique_ptr<TColorButton> button;
};

TEST_F(ColorButtonTest, StartsWithItsDesignedSizeAndDefaultColours)
{
    TColorButton fresh;
    EXPECT_EQ(fresh.size(), QSize(75, 25));
    EXPECT_EQ(fresh.sizeHint(), QSize(75, 25));
    EXPECT_EQ(fresh.BackColor(), clBtnFace);
    EXPECT_EQ(fresh.ForeColor(), clBtnText);
    EXPECT_EQ(fresh.HoverColor(), clBtnFace);
    // This is the colour that a leave puts back when no enter came before it; the hover sequences
    // below rely on it.
    EXPECT_EQ(fresh.SavedBackColor(), clBlack);
    EXPECT_FALSE(fresh.ActiveDefault());
    EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);

    // The measure answer follows the size the owner gives.
    fresh.resize(73, 17);
    EXPECT_EQ(fresh.sizeHint(), QSize(73, 17));
}

TEST_F(ColorButtonTest, LooksFollowStateBitsAndActiveDefault)
{
    const int width = button->width();
    const int height = button->height();
    // The focus mark inverts the face under it. For Face, FF204080, the inverted colour is
    // FFDFBF7F: the three colour bytes flip and the alpha byte stays FF.
    const QRgb inverted = 0xFF000000 | (~Face & 0xFFFFFF);

    struct Row
    {
        const char *name;
        bool activeDefault;
        unsigned state;
        bool outline;
        bool focusMark;
    };
    // The outline appears when the button is focused or the active default; the focus mark needs
    // both. Being disabled or pushed changes neither answer, so those rows repeat the combinations
    // with another bit added.
    const Row rows[] = {
        {"plain", false, 0, false, false},
        {"focused, not active default", false, ODS_FOCUS, true, false},
        {"active default, not focused", true, 0, true, false},
        {"active default and focused", true, ODS_FOCUS, true, true},
        {"disabled", false, ODS_DISABLED, false, false},
        {"disabled, active default and focused", true, ODS_DISABLED | ODS_FOCUS, true, true},
        {"pushed", false, ODS_SELECTED, false, false},
        {"pushed, active default and focused", true, ODS_SELECTED | ODS_FOCUS, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The active default is set on the button itself, while the other conditions reach
        // DrawButton as bits. The button therefore needs neither real focus nor a shown window
        // here.
        button->SetButtonStyle(row.activeDefault);
        const QImage image = draw(row.state);
        const bool pressed = row.state & ODS_SELECTED;
        const bool disabled = row.state & ODS_DISABLED;

        // Face inside the edge, at both ends, clear of the focus mark.
        EXPECT_EQ(image.pixel(3, 3), Face);
        // Outline and edge together take at most pixels 0 to 2 from each end, so 3 and width - 4
        // lie on the face with or without an outline.
        EXPECT_EQ(image.pixel(width - 4, height - 4), Face);

        // Outline: one clWindowFrame line round the whole button.
        const QRgb outer = image.pixel(width / 2, 0);
        if (row.outline) {
            EXPECT_EQ(outer, WindowText);
            EXPECT_EQ(image.pixel(0, height / 2), WindowText);
            EXPECT_EQ(image.pixel(width - 1, height / 2), WindowText);
            EXPECT_EQ(image.pixel(width / 2, height - 1), WindowText);
        } else {
            // With no outline, the outermost line belongs to the edge itself and tells pushed from
            // raised.
            EXPECT_EQ(outer, pressed ? Dark : Light);
        }

        // Edge just inside the outline: raised bevel, or the flat shadow
        // rectangle with a clBtnFace line inside its top and left lines.
        const int edge = row.outline ? 1 : 0;
        // The offset moves the same checks inward by one when there is an outline: the dark line
        // is then at pixel 1 and the clBtnFace line at 2, otherwise at 0 and 1.
        if (pressed) {
            EXPECT_EQ(image.pixel(width / 2, edge), Dark);
            EXPECT_EQ(image.pixel(edge, height / 2), Dark);
            EXPECT_EQ(image.pixel(width / 2, edge + 1), Button);
            EXPECT_EQ(image.pixel(edge + 1, height / 2), Button);
            // The shifted face covers the shadow's bottom and right lines.
            EXPECT_EQ(image.pixel(width - 1 - edge, height / 2), Face);
            EXPECT_EQ(image.pixel(width / 2 + 20, height - 1 - edge), Face);
        } else {
            // The raised bevel is two lines thick. From the outside in, the top has Light and then
            // Midlight, the right side Shadow and then Dark.
            EXPECT_EQ(image.pixel(width / 2 + 20, edge), Light);
            EXPECT_EQ(image.pixel(width / 2 + 20, edge + 1), Midlight);
            EXPECT_EQ(image.pixel(width - 1 - edge, height / 2), Shadow);
            EXPECT_EQ(image.pixel(width - 2 - edge, height / 2), Dark);
        }

        // Caption: ForeColor when enabled; embossed, without ForeColor, when
        // disabled.
        if (disabled) {
            // Light and Dark also occur in the bevel, but countInMiddle stays clear of it, so the
            // pixels counted here can only come from the embossed caption.
            EXPECT_EQ(countInMiddle(image, Lime), 0);
            EXPECT_GT(countInMiddle(image, Light), 0);
            EXPECT_GT(countInMiddle(image, Dark), 0);
        } else {
            // A lower bound instead of an exact number, because the count depends on which font
            // the system supplies.
            EXPECT_GT(countInMiddle(image, Lime), 10);
        }

        // Focus mark: dotted, four pixels inside the outer edge.
        EXPECT_EQ(image.pixel(4, 4), row.focusMark ? inverted : Face);
        EXPECT_EQ(image.pixel(4, 6), row.focusMark ? inverted : Face);
        EXPECT_EQ(image.pixel(width - 5, 12), row.focusMark ? inverted : Face);
        // The dots leave out every other pixel. At 75 by 25, (4, 4), (4, 6) and (70, 12) are dots
        // and have even coordinate sums; (5, 4) has an odd sum and keeps the face. The next check
        // shows that the mark does not reach column 3.
        EXPECT_EQ(image.pixel(5, 4), Face);
        EXPECT_EQ(image.pixel(3, 4), Face);
    }
}

TEST_F(ColorButtonTest, PushedFaceAndCaptionMoveOnePixelRightAndDown)
{
    // ForeColor is clLime and nothing else on the button is, so the bounds of Lime are the bounds
    // of the caption.
    const QRect up = bounds(draw(0), Lime);
    const QRect down = bounds(draw(ODS_SELECTED), Lime);
    // With no caption pixels there would be no position to compare, so the test ends here.
    ASSERT_FALSE(up.isNull());
    EXPECT_EQ(down, up.translated(1, 1));
}

TEST_F(ColorButtonTest, CaptionEdgeCases)
{
    // An empty caption: face and edge as always, and no text.
    button->setText(QString());
    EXPECT_EQ(countInMiddle(draw(0), Lime), 0);
    EXPECT_EQ(draw(0).pixel(button->width() / 2, button->height() / 2), Face);

    // A caption wider than the button is cut at the face's edges.
    button->setText("A very long caption that cannot fit");
    const QRect cut = bounds(draw(0), Lime);
    // Without an outline the bevel covers two pixels on each side, which leaves the face columns 2
    // to width - 3: 2 to 72 on a button 75 wide.
    EXPECT_GE(cut.left(), 2);
    EXPECT_LE(cut.right(), button->width() - 3);

    // Line breaks do not break the line.
    button->setText("Ka\nKa");
    const QRect broken = bounds(draw(0), Lime);
    button->setText("Ka");
    // A second line of text would make the bounds about twice as high; one extra pixel is allowed
    // for.
    EXPECT_LE(broken.height(), bounds(draw(0), Lime).height() + 1);

    // The font's colour never shows: only ForeColor does.
    QPalette palette = button->palette();
    // Red is used nowhere else on the button, so a single red pixel would mean that the caption
    // took its colour from the palette. The expected QRect() is what bounds returns when it finds
    // none.
    palette.setColor(QPalette::ButtonText, Qt::red);
    button->setPalette(palette);
    EXPECT_EQ(bounds(draw(0), 0xFFFF0000), QRect());
}

TEST_F(ColorButtonTest, PaintEventHandsOverTheWidgetState)
{
    // Pushed and disabled come from the push button's own state.
    button->setDown(true);
    // Whole images are compared, so the paint event must choose the same state bits as the direct
    // call. Each state is undone before the next is set, so that one bit is tested at a time.
    EXPECT_EQ(render(), draw(ODS_SELECTED));
    button->setDown(false);
    button->setEnabled(false);
    EXPECT_EQ(render(), draw(ODS_DISABLED));
    button->setEnabled(true);
    EXPECT_EQ(render(), draw(0));
}

TEST_F(ColorButtonTest, DrawingOnADetachedCanvasThrows)
{
    // No CanvasDrawScope ties this canvas to a painter, and DrawButton must report that by
    // throwing.
    TCanvas canvas;
    EXPECT_THROW(button->DrawButton(canvas, TRect::fromQRect(button->rect()), 0), Exception);
}

// One step of a hover sequence, and what BackColor must be after it.
struct HoverStep
{
    enum Kind { Enter, Leave, WriteBack, WriteHover, Disable } kind;
    // Read only by the two write steps; the other steps carry 0 here and ignore it.
    TColor value;
    TColor expectedBack;
    // Counts the requests made by this step alone, not the running total.
    int expectedRepaints;
};

TEST_F(ColorButtonTest, HoverSwitchSequences)
{
    struct Row
    {
        const char *name;
        TColor back;
        TColor hover;
        std::vector<HoverStep> steps;
    };
    using S = HoverStep;
    // An enter stores BackColor and then puts HoverColor in its place; a leave writes the stored
    // colour back. Each asks for one repaint itself, plus one if BackColor really changes:
    // clBtnFace to clAqua makes 2, clBtnFace to clBtnFace makes 1. A second enter stores the hover
    // colour over the old one, so the leave after it restores clAqua.
    const Row rows[] = {
        {"default colours: nothing changes, both still repaint",
         clBtnFace,
         clBtnFace,
         {{S::Enter, 0, clBtnFace, 1}, {S::Leave, 0, clBtnFace, 1}}},
        {"hover colour over the button, the old colour back after",
         clBtnFace,
         clAqua,
         {{S::Enter, 0, clAqua, 2}, {S::Leave, 0, clBtnFace, 2}}},
        {"BackColor written while over shows at once and is gone after leave",
         clBtnFace,
         clAqua,
         {{S::Enter, 0, clAqua, 2}, {S::WriteBack, clRed, clRed, 1}, {S::Leave, 0, clBtnFace, 2}}},
        {"HoverColor written while over shows at the next enter",
         clBtnFace,
         clAqua,
         {{S::Enter, 0, clAqua, 2},
          {S::WriteHover, clLime, clAqua, 1},
          {S::Leave, 0, clBtnFace, 2},
          {S::Enter, 0, clLime, 2}}},
        {"leave before any enter gives clBlack", clBtnFace, clAqua, {{S::Leave, 0, clBlack, 2}}},
        {"two enters keep the hover colour after the leave",
         clBtnFace,
         clAqua,
         {{S::Enter, 0, clAqua, 2}, {S::Enter, 0, clAqua, 1}, {S::Leave, 0, clAqua, 1}}},
        {"a disabled button still takes the hover colour",
         clBtnFace,
         clAqua,
         {{S::Disable, 0, clBtnFace, 1}, {S::Enter, 0, clAqua, 2}, {S::Leave, 0, clBtnFace, 2}}},
        {"writing the stored value repaints nothing",
         clBtnFace,
         clAqua,
         {{S::WriteBack, clBtnFace, clBtnFace, 0}, {S::WriteHover, clAqua, clBtnFace, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The stored colour outlives a sequence, so each row needs a new button. It must go into
        // the fixture's member, because enter() and leave() send their events there.
        button = std::make_unique<TColorButton>();
        button->SetBackColor(row.back);
        button->SetHoverColor(row.hover);
        int step = 0;
        for (const HoverStep &s : row.steps) {
            // Names the step by its index from 0, since steps of one kind can occur twice in a
            // row.
            SCOPED_TRACE(step++);
            // Taken anew for each step, after the setup writes above, so that neither those nor
            // earlier steps are counted.
            const int before = button->repaintRequests();
            switch (s.kind) {
            case S::Enter:
                enter();
                break;
            case S::Leave:
                leave();
                break;
            case S::WriteBack:
                button->SetBackColor(s.value);
                break;
            case S::WriteHover:
                button->SetHoverColor(s.value);
                break;
            case S::Disable:
                button->setEnabled(false);
                break;
            }
            EXPECT_EQ(button->BackColor(), s.expectedBack);
            EXPECT_EQ(button->repaintRequests() - before, s.expectedRepaints);
        }
    }
}

TEST_F(ColorButtonTest, HoverColourShowsOnTheFace)
{
    button->SetHoverColor(clAqua);
    enter();
    EXPECT_EQ(render().pixel(3, 3), 0xFF00FFFF);
    // Written while the pointer is over the button, red shows at once. It does not replace the
    // stored colour, so the leave below brings back Face.
    button->SetBackColor(clRed);
    EXPECT_EQ(render().pixel(3, 3), 0xFFFF0000);
    leave();
    EXPECT_EQ(render().pixel(3, 3), Face);
}

TEST_F(ColorButtonTest, RepaintRequestsOnlyForChanges)
{
    struct Row
    {
        const char *name;
        // Takes the button as an argument because the table is built before the buttons exist.
        std::function<void(TColorButton &)> change;
        int expected;
    };
    const Row rows[] = {
        {"same BackColor", [](TColorButton &b) { b.SetBackColor(b.BackColor()); }, 0},
        {"same ForeColor", [](TColorButton &b) { b.SetForeColor(b.ForeColor()); }, 0},
        {"same HoverColor", [](TColorButton &b) { b.SetHoverColor(b.HoverColor()); }, 0},
        {"new BackColor", [](TColorButton &b) { b.SetBackColor(clNone); }, 1},
        {"new ForeColor", [](TColorButton &b) { b.SetForeColor(clBlack); }, 1},
        {"new HoverColor", [](TColorButton &b) { b.SetHoverColor(clLime); }, 1},
        {"same style", [](TColorButton &b) { b.SetButtonStyle(false); }, 0},
        {"new style", [](TColorButton &b) { b.SetButtonStyle(true); }, 1},
        {"disabled", [](TColorButton &b) { b.setEnabled(false); }, 1},
        {"new font",
         [](TColorButton &b) {
             QFont font = b.font();
             // pixelSize() is -1 for a font sized in points. Adding 5 then gives 4, which is still
             // a valid size and a new one.
             font.setPixelSize(font.pixelSize() + 5);
             b.setFont(font);
         },
         1},
    };
    for (const Row &row : rows) {
        // A new button for each row keeps one change, such as disabling, from affecting the count
        // of the next. It starts with ActiveDefault false, which is why writing false counts as
        // the same style.
        TColorButton fresh;
        const int before = fresh.repaintRequests();
        row.change(fresh);
        EXPECT_EQ(fresh.repaintRequests() - before, row.expected) << row.name;
    }
}

// A window with a line edit and two colour buttons, shown and active, so
// that focus moves as the user would move it.
class ColorButtonFocusTest : public ::testing::Test
{
protected:
    ColorButtonFocusTest()
    {
        // The order of creation is also the tab order: edit, first, second. The Enter test counts
        // its Tab presses by it.
        edit = new QLineEdit(&window);
        first = new TColorButton(&window);
        second = new TColorButton(&window);
        first->move(0, 30);
        second->move(80, 30);
        window.resize(200, 80);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
    }
    bool focus(QWidget *widget)
    {
        // The widget gets the focus only once its window is active, so the tests wait for that
        // first. qWaitFor processes events until the condition holds or its time runs out, so a
        // failure comes back as false and does not hang.
        widget->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([widget] { return widget->hasFocus(); });
    }

    // The window owns the edit and both buttons as its children and deletes them with itself; the
    // pointers below must not be deleted separately.
    QWidget window;
    QLineEdit *edit;
    TColorButton *first;
    TColorButton *second;
};

TEST_F(ColorButtonFocusTest, ActiveDefaultFollowsFocusAndDefaultWrites)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Row
    {
        const char *name;
        // An ASSERT in one of these functions returns from that function only. The loop goes on to
        // its checks, and the failure is still recorded.
        std::function<void()> act;
        bool firstActive;
        bool secondActive;
    };
    // The rows form one sequence, each starting from the focus and Default left by the row before,
    // so they cannot be reordered. A focused colour button is the active default; with the focus
    // elsewhere, it is the button with Default set. Thus first, once made the default, loses the
    // role while second has the focus and regains it when the focus returns to the edit.
    const Row rows[] = {
        {"focus on the edit, no default", [&] { ASSERT_TRUE(focus(edit)); }, false, false},
        {"Default written while the edit has the focus", [&] { first->SetDefault(true); }, true,
         false},
        {"focus on the other button", [&] { ASSERT_TRUE(focus(second)); }, false, true},
        {"focus back on the edit", [&] { ASSERT_TRUE(focus(edit)); }, true, false},
        {"focus on the default button itself", [&] { ASSERT_TRUE(focus(first)); }, true, false},
        {"Default cleared while the button has the focus", [&] { first->SetDefault(false); }, true,
         false},
        {"focus on the edit again", [&] { ASSERT_TRUE(focus(edit)); }, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(first->ActiveDefault(), row.firstActive);
        EXPECT_EQ(second->ActiveDefault(), row.secondActive);
    }
}

TEST_F(ColorButtonFocusTest, FocusedActiveDefaultButtonShowsTheFocusMark)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setText("Ok");
    // Black makes the inverted focus mark pure white, the clearest contrast to test.
    first->SetBackColor(clBlack);
    ASSERT_TRUE(focus(first));
    ASSERT_TRUE(first->ActiveDefault());
    QImage image(first->size(), QImage::Format_RGB32);
    // Here the focus bit comes from real keyboard focus by way of the paint event, not from a
    // state passed in by the test.
    first->render(&image);
    EXPECT_EQ(image.pixel(4, 4), 0xFFFFFFFF) << "the mark inverts the black face";
    EXPECT_EQ(image.pixel(5, 4), 0xFF000000);
    // This fixture installs no palette of its own, so the outline is compared with whatever
    // clWindowFrame resolves to.
    EXPECT_EQ(image.pixel(0, 0), resolveColor(clWindowFrame).rgb());
}

TEST_F(ColorButtonFocusTest, EnterPressesTheActiveDefaultButtonWhereverTheFocusIs)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy firstClicks(first, &QPushButton::clicked);
    QSignalSpy secondClicks(second, &QPushButton::clicked);
    struct Row
    {
        const char *name;
        int tabs;                // Tab presses from the edit
        TColorButton *isDefault; // a button with Default set, or none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int firstClicked;
        int secondClicked;
    };
    // The focused colour button takes the key ahead of the default one: with one Tab and second as
    // the default, Return clicks first. From the edit the key goes to the default button, or
    // clicks nothing if there is none. With Control held, Return does not click.
    const Row rows[] = {
        {"Return on the focused button", 1, nullptr, Qt::Key_Return, {}, 1, 0},
        {"keypad Enter on the focused button", 1, nullptr, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Return on the other button", 2, nullptr, Qt::Key_Return, {}, 0, 1},
        {"Return in the edit, no default button", 0, nullptr, Qt::Key_Return, {}, 0, 0},
        {"Return in the edit, the second button is the default",
         0,
         second,
         Qt::Key_Return,
         {},
         0,
         1},
        {"keypad Enter in the edit, the first is the default", 0, first, Qt::Key_Enter,
         Qt::KeypadModifier, 1, 0},
        {"Return on the first while the second is the default",
         1,
         second,
         Qt::Key_Return,
         {},
         1,
         0},
        {"Control+Return on the focused button", 1, nullptr, Qt::Key_Return, Qt::ControlModifier, 0,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A null isDefault equals neither pointer, so both flags are cleared. Writing both in each
        // row removes what the row before left behind.
        first->SetDefault(row.isDefault == first);
        second->SetDefault(row.isDefault == second);
        // Starting each row from the edit gives the Tab count a fixed meaning: 0 stays there, 1
        // reaches first and 2 reaches second.
        ASSERT_TRUE(focus(edit));
        for (int i = 0; i < row.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Emptied after the setup, so that only the key below can add clicks.
        firstClicks.clear();
        secondClicks.clear();
        // The key is sent to whatever has the focus, as a real key press would be, and not
        // straight to the button expected to click.
        QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
        EXPECT_EQ(firstClicks.count(), row.firstClicked);
        EXPECT_EQ(secondClicks.count(), row.secondClicked);
    }
}

TEST_F(ColorButtonFocusTest, MouseSpaceAndEnterStillClick)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spy is not cleared in this test, so the expected counts run on from 1 to 4.
    QSignalSpy clicks(first, &QPushButton::clicked);

    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1) << "mouse";

    ASSERT_TRUE(focus(first));
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2) << "space";

    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 3) << "enter on the focused button";

    first->setText("&Kaydet");
    // Moves the focus off the button, so that the fourth click can only come from the mnemonic
    // that the ampersand gives the K.
    ASSERT_TRUE(focus(edit));
    QTest::keyClick(&window, Qt::Key_K, Qt::AltModifier);
    // A mnemonic shows the button pushed for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 4; })) << "the caption's mnemonic";
}

} // namespace
} // namespace ardvane
