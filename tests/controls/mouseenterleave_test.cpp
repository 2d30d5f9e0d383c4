// The pointer's enter and leave messages: for every control they alternate
// and follow the pointer, across modal dialogs and while a button is held
// down, and the colour button's face follows them.
//
// The pointer is moved as the user moves it (QCursor::setPos, which makes the
// offscreen platform report the moves, enters and leaves as a window system
// does), and the button goes down and up through the window system as well.

#include "widgets/colorbutton.h"
#include "widgets/mouseenterleave.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardvane {
namespace {

constexpr TColor Face = clBlack;
constexpr TColor Hover = clAqua;

// Writes "A+" for each CM_MOUSEENTER and "A-" for each CM_MOUSELEAVE that a
// watched control gets, "A" being its caption.
class MessageLog : public QObject
{
public:
    std::string text;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *mark = event->type() == CM_MOUSEENTER   ? "+"
                           : event->type() == CM_MOUSELEAVE ? "-"
                                                            : nullptr;
        if (mark != nullptr) {
            if (!text.empty())
                text += ' ';
            text += static_cast<QPushButton *>(watched)->text().toStdString() + mark;
        }
        return false;
    }
};

// Where a step moves the pointer.
enum class Place { A, B, Window, Outside };
// What a click on A does.
enum class Dialog { None, UnderThePointer, Elsewhere };

struct Step
{
    enum Kind { Move, Press, Release } kind;
    Place place; // for Move
    std::string messages;
    TColor faceA;
    TColor faceB;
};

// A window with two colour buttons, A and B, with a gap between them; a click
// on A may open a modal dialog, which Escape closes.
class MouseEnterLeaveTest : public ::testing::Test
{
protected:
    MouseEnterLeaveTest()
    {
        window.setGeometry(100, 100, 300, 120);
        a = new TColorButton(&window);
        b = new TColorButton(&window);
        a->setGeometry(10, 10, 80, 25);
        b->setGeometry(150, 10, 80, 25);
        a->setText("A");
        b->setText("B");
        for (TColorButton *button : {a, b}) {
            button->SetBackColor(Face);
            button->SetHoverColor(Hover);
            button->installEventFilter(&log);
        }
        QObject::connect(a, &QPushButton::clicked, [this] { openDialog(); });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QPoint at(Place place) const
    {
        switch (place) {
        case Place::A:
            return a->mapToGlobal(a->rect().center());
        case Place::B:
            return b->mapToGlobal(b->rect().center());
        case Place::Window:
            return window.mapToGlobal(QPoint(120, 80));
        case Place::Outside:
            break;
        }
        return window.geometry().bottomRight() + QPoint(100, 100);
    }

    // Lets the window system's events and the checks that they ask for run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    void mouseButton(Step::Kind kind)
    {
        QWindow *handle = window.windowHandle();
        const QPoint local = handle->mapFromGlobal(QCursor::pos());
        if (kind == Step::Press)
            QTest::mousePress(handle, Qt::LeftButton, {}, local);
        else
            QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
    }

    void openDialog()
    {
        if (dialogOnClick == Dialog::None)
            return;
        QDialog box(&window);
        const QPoint pointer = QCursor::pos();
        const QPoint topLeft = dialogOnClick == Dialog::UnderThePointer
                                   ? pointer - QPoint(60, 40)
                                   : window.geometry().bottomRight() + QPoint(300, 0);
        box.setGeometry(QRect(topLeft, QSize(160, 100)));
        QTimer::singleShot(0, &box, [&] {
            settle();
            inDialog = {log.text, a->BackColor()};
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        box.exec();
    }

    QWidget window;
    TColorButton *a = nullptr;
    TColorButton *b = nullptr;
    MessageLog log;
    Dialog dialogOnClick = Dialog::None;
    // The messages so far and A's face while the dialog was open.
    std::pair<std::string, TColor> inDialog;
};

TEST_F(MouseEnterLeaveTest, MessagesAlternateAndFollowThePointer)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    using S = Step;
    using P = Place;
    struct Row
    {
        const char *name;
        Dialog dialog;
        std::vector<Step> steps;
        // The messages so far and A's face while the dialog was open.
        std::string messagesInDialog = {};
        TColor faceInDialog = Face;
    };
    const Row rows[] = {
        {"over A, over B, out",
         Dialog::None,
         {{S::Move, P::A, "A+", Hover, Face},
          {S::Move, P::B, "A- B+", Face, Hover},
          {S::Move, P::Window, "B-", Face, Face},
          {S::Move, P::A, "A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face}}},
        {"enter, modal dialog under the pointer, escape, leave",
         Dialog::UnderThePointer,
         {{S::Move, P::A, "A+", Hover, Face},
          {S::Press, P::A, "", Hover, Face},
          // The dialog takes the pointer: A is left; back over A once it closes.
          {S::Release, P::A, "A- A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face},
          {S::Move, P::A, "A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face}},
         "A-",
         Face},
        {"enter, modal dialog elsewhere, escape, leave",
         Dialog::Elsewhere,
         {{S::Move, P::A, "A+", Hover, Face},
          {S::Press, P::A, "", Hover, Face},
          {S::Release, P::A, "", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face},
          {S::Move, P::A, "A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face}},
         "",
         Hover},
        {"press, drag off, release",
         Dialog::None,
         {{S::Move, P::A, "A+", Hover, Face},
          {S::Press, P::A, "", Hover, Face},
          {S::Move, P::Window, "A-", Face, Face},
          {S::Move, P::A, "A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face},
          // While A holds the mouse, B hears nothing of it...
          {S::Move, P::B, "", Face, Face},
          // ...until the release.
          {S::Release, P::B, "B+", Face, Hover},
          {S::Move, P::Outside, "B-", Face, Face}}},
        {"press on A, release on A",
         Dialog::None,
         {{S::Move, P::A, "A+", Hover, Face},
          {S::Press, P::A, "", Hover, Face},
          {S::Release, P::A, "", Hover, Face},
          {S::Move, P::Window, "A-", Face, Face}}},
        {"press beside the buttons, drag over A, release",
         Dialog::None,
         {{S::Move, P::Window, "", Face, Face},
          {S::Press, P::Window, "", Face, Face},
          {S::Move, P::A, "", Face, Face},
          {S::Release, P::A, "A+", Hover, Face},
          {S::Move, P::Outside, "A-", Face, Face}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QCursor::setPos(at(Place::Outside));
        settle();
        ASSERT_EQ(MouseEnterLeave::Current(), nullptr);
        dialogOnClick = row.dialog;
        inDialog = {};
        int number = 0;
        for (const Step &step : row.steps) {
            SCOPED_TRACE("step " + std::to_string(++number));
            log.text.clear();
            if (step.kind == S::Move)
                QCursor::setPos(at(step.place));
            else
                mouseButton(step.kind);
            settle();
            EXPECT_EQ(log.text, step.messages);
            EXPECT_EQ(a->BackColor(), step.faceA);
            EXPECT_EQ(b->BackColor(), step.faceB);
            if (step.kind == S::Release && row.dialog != Dialog::None) {
                EXPECT_EQ(inDialog.first, row.messagesInDialog) << "while the dialog was open";
                EXPECT_EQ(inDialog.second, row.faceInDialog) << "while the dialog was open";
            }
        }
    }
}

} // namespace
} // namespace ardvane
