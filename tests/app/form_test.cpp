// The main window as a person meets it: layout, colours, focus, scaling,
// boxes, the list's menu.

#include "app/errorbox.h"
#include "app/formdescription.h"
#include "app/linkhandover.h"
#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "core/base/exceptions.h"
#include "qt/thread/threadrunner.h"
#include "tests/app/apptestsupport.h"
#include "tests/support/testserver.h"
#include "widgets/colorbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ardvane;
using ardvane::testing::FormFixture;

namespace {

QRect designedRect(const ControlDescription &c, double scale)
{
    auto s = [scale](int v) { return int(std::lround(v * scale)); };
    return QRect(s(c.left), s(c.top), s(c.width), s(c.height));
}

// The kind of control that `widget` is.
ControlKind kindOf(const QWidget *widget)
{
    if (qobject_cast<const QLabel *>(widget))
        return ControlKind::Label;
    if (qobject_cast<const LinkTreeView *>(widget))
        return ControlKind::TreeView;
    if (qobject_cast<const QLineEdit *>(widget))
        return ControlKind::Edit;
    return ControlKind::ColorButton;
}

// What a modal message box showed before it was closed with its OK button.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool applicationModal = false;
};

// Closes the next message box that opens, noting what it showed; runs
// `whileOpen` first, if given.
class BoxCloser
{
public:
    explicit BoxCloser(std::function<void()> onOpen = {}) : whileOpen(std::move(onOpen))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            if (whileOpen)
                whileOpen();
            seen = SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                           box->windowModality() == Qt::ApplicationModal};
            closed = true;
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }

    std::function<void()> whileOpen;
    SeenBox seen;
    bool closed = false;

private:
    QTimer m_timer;
};

} // namespace

TEST_F(FormFixture, ControlsStandWhereTheDescriptionPutsThem)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "Ardvane by Morlet");
    EXPECT_EQ(form->size(), QSize(685, 435));
    EXPECT_EQ(form->pos(), QPoint(133, 168));

    struct Row
    {
        QWidget *widget;
        const char *text;
        QColor textColor;
    };
    const QColor lime(0, 255, 0), aqua(0, 255, 255);
    const Row rows[] = {
        {form->Label1, "URL :", lime},
        {form->Label2, "Toplam Link :", lime},
        {form->Label3, "0", lime},
        {form->Label4, nullptr, aqua},
        {form->Edit1, "http://", lime},
        {form->TreeView1, nullptr, lime},
        {form->ColorButton1, "Hey Evlat Baba Yorgun Hadi Tara Bakalim =)", lime},
        {form->ColorButton2, "Kaydet", lime},
        {form->ColorButton3, "Temizle", lime},
    };
    const double scale = form->layoutScale();
    for (const Row &row : rows) {
        ASSERT_NE(row.widget, nullptr);
        const std::string name = row.widget->objectName().toStdString();
        SCOPED_TRACE(name);
        const auto controls = ControlsInOrder(Form1Description());
        const auto it = std::find_if(controls.begin(), controls.end(),
                                     [&](const ControlDescription *c) { return name == c->name; });
        ASSERT_NE(it, controls.end());
        EXPECT_EQ(kindOf(row.widget), (*it)->kind);
        QRect designed = designedRect(**it, scale);
        // A control after a label on its line may stand further right, to
        // keep its room from the label's text (see the test below).
        const bool afterLabel = name == "Edit1" || name == "Label3" || name == "ColorButton2";
        if (afterLabel) {
            EXPECT_GE(row.widget->x(), designed.x());
            designed.moveLeft(row.widget->x());
        }
        if (qobject_cast<QLabel *>(row.widget)) {
            // Labels keep their place and size themselves to their text.
            EXPECT_EQ(row.widget->pos(), designed.topLeft());
            EXPECT_EQ(row.widget->palette().color(QPalette::WindowText), row.textColor);
        } else {
            EXPECT_EQ(row.widget->geometry(), designed);
        }
        if (row.text) {
            QString shown;
            if (auto *label = qobject_cast<QLabel *>(row.widget))
                shown = label->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(row.widget))
                shown = edit->text();
            else if (auto *button = qobject_cast<QPushButton *>(row.widget))
                shown = button->text();
            EXPECT_EQ(shown, row.text);
        }
    }
    EXPECT_FALSE(form->Label4->text().isEmpty());
    for (TColorButton *button : {form->ColorButton1, form->ColorButton2, form->ColorButton3}) {
        EXPECT_EQ(button->BackColor(), clBtnText);
        EXPECT_EQ(button->ForeColor(), clLime);
        EXPECT_EQ(button->HoverColor(), clCaptionText);
    }
    EXPECT_EQ(form->TreeView1->palette().color(QPalette::Base), resolveColor(clWindowText));
    EXPECT_EQ(form->TreeView1->palette().color(QPalette::Text), lime);
    EXPECT_EQ(form->Edit1->palette().color(QPalette::Text), lime);
    // The window's background is black; the controls keep visible frames.
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 200), QColor(Qt::black)) << "left of the list";
    EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::black));
    const QRect edit = form->Edit1->geometry();
    EXPECT_NE(shot.pixelColor(edit.left(), edit.center().y()), QColor(Qt::black)) << "edit frame";
    // Kaydet's last column lies under Temizle, made after it.
    const QRect save = form->ColorButton2->geometry();
    ASSERT_GE(save.right(), form->ColorButton3->x());
    EXPECT_EQ(form->ColorButton3->parentWidget()->childAt(save.right(), save.center().y()),
              form->ColorButton3);
}

TEST_F(FormFixture, TabMovesThroughTheControlsAndTheListHasTheFirstFocus)
{
    auto form = makeForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TreeView1->hasFocus(); }));

    const QWidget *expected[] = {form->Edit1, form->ColorButton1, form->ColorButton2,
                                 form->ColorButton3, form->TreeView1};
    for (const QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused, next) << next->objectName().toStdString() << " expected, focus on "
                                 << (focused ? focused->metaObject()->className() : "nothing");
    }
    // Typing goes to the list until the address box is chosen.
    QTest::keyClicks(form->TreeView1, "abc");
    EXPECT_EQ(form->Edit1->text(), "http://");
}

TEST_F(FormFixture, EnterPressesTheFocusedButtonAndDoesNothingInTheBoxOrTheList)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"one.htm\">1</a>"}});
    auto form = makeForm();
    QStringList failures;
    form->ThreadRunner1->SetFailureBox(
        [&](const QString &, const QString &text) { failures << text; });
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Edit1->selectAll();
    QTest::keyClicks(form->Edit1, QString::fromStdString(server.url("/page.htm")));

    struct Row
    {
        const char *name;
        int tabs; // Tab presses from the list
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t requests;  // reached the server so far
        qsizetype saveDialogs; // shown so far
        int items;             // in the list afterwards
    };
    const Row rows[] = {
        {"Return in the list", 0, Qt::Key_Return, {}, 0, 0, 1},
        {"Return in the address box", 1, Qt::Key_Return, {}, 0, 0, 1},
        {"Return on the scan button", 2, Qt::Key_Return, {}, 1, 0, 2},
        {"keypad Enter on Kaydet", 3, Qt::Key_Enter, Qt::KeypadModifier, 1, 1, 2},
        {"Return on Temizle", 4, Qt::Key_Return, {}, 1, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        form->TreeView1->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->TreeView1->hasFocus(); }));
        for (int i = 0; i < row.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
        // The scan reads the address box through this thread: wait with the
        // event loop running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= row.requests; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ThreadRunner1->OneThreadIsRunning(); }));
        EXPECT_EQ(server.requests().size(), row.requests);
        EXPECT_EQ(offeredNames.size(), row.saveDialogs);
        EXPECT_EQ(form->links()->count(), row.items);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(FormFixture, LayoutScalesWithTheFontsMeasuredHeight)
{
    FormOptions options;
    QFont big(QApplication::font());
    big.setPixelSize(24);
    options.font = big;
    auto form = makeForm(options);
    const double scale = double(QFontMetrics(big).height()) / 13;
    ASSERT_GT(scale, 1.5);
    EXPECT_DOUBLE_EQ(form->layoutScale(), scale);
    EXPECT_EQ(form->ColorButton1->geometry(),
              QRect(std::lround(416 * scale), std::lround(16 * scale), std::lround(265 * scale),
                    std::lround(25 * scale)));
    EXPECT_EQ(form->TreeView1->geometry().topLeft(),
              QPoint(std::lround(8 * scale), std::lround(48 * scale)));
    // The window's own size is the designed one; the rest scrolls.
    EXPECT_EQ(form->size(), QSize(685, 435));
    form->show();
    auto *scroll = form->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->horizontalScrollBar()->isVisible(); }));
}

TEST_F(FormFixture, LabelsKeepTheDesignedRoomBeforeTheControlAfterThem)
{
    // Fonts whose text is wider or narrower for its height than the designed
    // one. A label takes the width of its text in the font at hand; the
    // control after it on the line keeps the designed room from that text,
    // and stays at its designed place while the text leaves it that room.
    struct Font
    {
        const char *name;
        qreal extraSpacing; // pixels after each character
    };
    const Font fonts[] = {{"the desktop's", 0}, {"wide", 3}, {"narrow", -1}};
    struct Pair
    {
        const char *label;
        const char *follower;
        int designedLeft;
        int designedRoom;
    };
    const Pair pairs[] = {
        {"Label1", "Edit1", 48, 12},
        {"Label2", "Label3", 80, 8},
        {"Label4", "ColorButton2", 528, 7},
    };
    for (const Font &font : fonts) {
        SCOPED_TRACE(font.name);
        FormOptions options;
        QFont windowFont = QApplication::font();
        windowFont.setPixelSize(11);
        windowFont.setLetterSpacing(QFont::AbsoluteSpacing, font.extraSpacing);
        options.font = windowFont;
        auto form = makeForm(options);
        auto s = [&](int v) { return int(std::lround(v * form->layoutScale())); };
        for (const Pair &pair : pairs) {
            SCOPED_TRACE(pair.label);
            auto *label = form->findChild<QLabel *>(pair.label);
            auto *follower = form->findChild<QWidget *>(pair.follower);
            ASSERT_NE(label, nullptr);
            ASSERT_NE(follower, nullptr);
            const int textEnd = label->x() + label->width();
            const int room = follower->x() - textEnd;
            EXPECT_GE(room, s(pair.designedRoom));
            if (follower->x() != s(pair.designedLeft)) {
                EXPECT_EQ(room, s(pair.designedRoom)) << "moved further than needed";
            }
        }
        // The wide font makes "Toplam Link :" longer than designed: the count
        // moves right, the designed 8 pixels after the label's text.
        if (font.extraSpacing > 0) {
            ASSERT_GT(form->Label2->width(), s(64));
            EXPECT_EQ(form->Label3->x(), form->Label2->x() + form->Label2->width() + s(8));
        }
    }
}

TEST_F(FormFixture, ResizingScrollsOrLeavesBlackSpaceButNeverMovesControls)
{
    auto form = makeForm();
    form->show();
    const QRect button = form->ColorButton3->geometry();
    auto *scroll = form->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());

    form->resize(300, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return scroll->horizontalScrollBar()->isVisible() &&
               scroll->verticalScrollBar()->isVisible();
    }));
    EXPECT_EQ(form->ColorButton3->geometry(), button);

    form->resize(1200, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scroll->horizontalScrollBar()->isVisible(); }));
    EXPECT_EQ(form->ColorButton3->geometry(), button);
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1100, 800), QColor(Qt::black));
}

TEST_F(FormFixture, FailuresInHandlersAreShownAndTheWindowGoesOn)
{
    auto form = makeForm();
    saveAnswer = m_dir.filePath("no/such/folder/list.txt");
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Cannot create file \"" + saveAnswer + "\". No such file or directory.");
    // Still working: Clear empties the list.
    QTest::mouseClick(form->ColorButton3, Qt::LeftButton);
    EXPECT_EQ(form->links()->count(), 0);
}

// The one guard: a handler's failure of any kind ends as a sentence in the
// error box, and the window goes on.
TEST_F(FormFixture, EveryKindOfFailureOfAHandlerIsShown)
{
    struct Row
    {
        const char *name;
        void (*fail)();
        const char *shown;
    };
    const Row rows[] = {
        {"a failure of our kinds", [] { throw StreamWriteError(); }, "Stream write error."},
        {"a standard failure", [] { throw std::runtime_error("disk on fire"); }, "disk on fire."},
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc."},
        {"not a std::exception", [] { throw 42; }, "Unknown error."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        // The save dialog is the first thing Kaydet's handler calls.
        FormOptions options;
        options.scratchFolder = m_dir.filePath("cache");
        options.errorBox = [this](const QString &text) { errors << text; };
        options.chooseSaveFile = [fail = row.fail](const QString &) -> QString {
            fail();
            return {};
        };
        TForm1 form(options);
        QTest::mouseClick(form.ColorButton2, Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], row.shown);
        // Still working: Clear empties the list.
        QTest::mouseClick(form.ColorButton3, Qt::LeftButton);
        EXPECT_EQ(form.links()->count(), 0);
    }
}

// The hand-over's deliveries come from the event loop (its timer, or a
// queued call for a full batch); they run through the guard it is given, so
// a failing delivery is shown and the next one comes all the same.
TEST(LinkHandOverGuard, AFailingDeliveryIsShownAndTheNextOneComes)
{
    struct Row
    {
        const char *name;
        std::size_t links; // pushed at once
    };
    const Row rows[] = {
        {"by the timer", 1},
        {"a full batch", LinkHandOver::kFlushBatch},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int deliveries = 0;
        QStringList shown;
        LinkHandOver handOver(
            [&deliveries](LinkHandOver::Batch &) {
                if (++deliveries == 1)
                    throw 42;
            },
            [&shown](const std::function<void()> &slot) {
                Guarded(slot, [&shown](const QString &text) { shown << text; });
            });
        for (std::size_t i = 0; i < row.links; ++i)
            handOver.push("one.htm");
        ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries == 1; }));
        EXPECT_EQ(shown, QStringList{"Unknown error."});

        handOver.push("two.htm");
        ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries == 2; }));
        EXPECT_EQ(shown.size(), 1);
    }
}

// The worker waits while the queue is full, and goes on once the window
// has taken what waits. Links that refer into their text may queue ten times
// as many as copies, which cost the window more to show. Links held back
// fill the queue too: the worker goes on at the word, at once when they are
// dropped, once the window has taken them when they are kept.
TEST(LinkHandOverQueue, TheWorkerWaitsWhileTheQueueIsFull)
{
    const SharedText text = SharedText::Of("<a href=\"one.htm\">");
    const std::string_view inText = text.View().substr(9, 7);
    enum class Held { No, ThenKept, ThenDropped };
    const struct
    {
        const char *name;
        std::size_t capacity;
        bool refers;
        Held held;
    } rows[] = {
        {"links in their text", LinkHandOver::kCapacity, true, Held::No},
        {"copies", LinkHandOver::kCopiedCapacity, false, Held::No},
        {"held back, then kept", LinkHandOver::kCopiedCapacity, false, Held::ThenKept},
        {"held back, then dropped", LinkHandOver::kCopiedCapacity, false, Held::ThenDropped},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t delivered = 0;
        // No event loop runs here: only the direct flushes below deliver.
        LinkHandOver handOver(
            [&delivered](LinkHandOver::Batch &batch) {
                for (const LinkChunk &chunk : batch)
                    delivered += static_cast<std::size_t>(chunk.Count());
            },
            [](const std::function<void()> &slot) { slot(); });
        if (row.held != Held::No)
            handOver.holdBack();
        std::atomic<std::size_t> pushed{0};
        std::thread worker([&] {
            for (std::size_t i = 0; i <= row.capacity; ++i) {
                if (row.refers)
                    handOver.push(text, inText);
                else
                    handOver.push("copy.htm");
                ++pushed;
            }
        });
        for (int wait = 0; wait < 10000 && pushed < row.capacity; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(pushed, row.capacity);
        // The one link more waits for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(pushed, row.capacity);
        if (row.held != Held::No)
            handOver.settle(row.held == Held::ThenKept);
        if (row.held != Held::ThenDropped)
            handOver.flush();
        worker.join();
        handOver.flush();
        EXPECT_EQ(delivered, row.held == Held::ThenDropped ? 0u : row.capacity + 1);
    }
}

// Links pushed while the hand-over holds them back are not shown until the
// word comes: with "keep" they are shown at once, then the ones pushed
// later as ever; otherwise they are dropped, and so is every link pushed
// until the hold ends. A hold that ends without a word drops what it held.
// Links that refer into one text seen as it grew travel with the longest.
TEST(LinkHandOverHold, HeldLinksWaitForTheWordAndAreShownOrDropped)
{
    const auto page = std::make_shared<const std::string>("<a href=\"1\"><a href=\"2\">");
    const auto seen = [&page](std::size_t size) {
        return SharedText::Within(page, std::string_view(*page).substr(0, size));
    };
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        std::vector<std::string> shown;
        std::vector<std::size_t> textSizes;
        LinkHandOver handOver(
            [&](LinkHandOver::Batch &batch) {
                for (const LinkChunk &chunk : batch) {
                    if (!chunk.text) {
                        for (const std::string_view copy : chunk.copies)
                            shown.emplace_back(copy);
                        continue;
                    }
                    textSizes.push_back(chunk.text.size);
                    for (const LinkSpan &span : chunk.spans)
                        shown.push_back(page->substr(span.offset, span.length));
                }
            },
            [](const std::function<void()> &slot) { slot(); });
        handOver.holdBack();
        handOver.push(seen(13), std::string_view(*page).substr(9, 1));
        handOver.push(seen(page->size()), std::string_view(*page).substr(21, 1));
        // Neither the timer nor a flush shows what is held.
        QTest::qWait(2 * LinkHandOver::kFlushDelayMs);
        handOver.flush();
        EXPECT_TRUE(shown.empty());

        handOver.settle(keep);
        if (keep) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }));
            EXPECT_EQ(textSizes, std::vector<std::size_t>{page->size()});
        }
        handOver.push(seen(page->size()), std::string_view(*page).substr(9, 1));
        handOver.flush();
        EXPECT_EQ(shown,
                  keep ? (std::vector<std::string>{"1", "2", "1"}) : std::vector<std::string>{});
        // A second word changes nothing.
        handOver.settle(true);
        handOver.push("after.htm");
        handOver.flush();
        EXPECT_EQ(shown, keep ? (std::vector<std::string>{"1", "2", "1", "after.htm"})
                              : std::vector<std::string>{});

        // Once the hold has ended, links are shown as ever.
        handOver.endHold();
        handOver.push(seen(page->size()), std::string_view(*page).substr(21, 1));
        handOver.flush();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), "2");

        // A hold that ends without a word drops what it held.
        const std::size_t before = shown.size();
        handOver.holdBack();
        handOver.push("held.htm");
        handOver.endHold();
        handOver.push("shown.htm");
        handOver.flush();
        EXPECT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back(), "shown.htm");
    }
}

// The boxes as a person sees them: the error box titled with the
// application's name, and the thread component's failure box, each modal
// with an error icon and one OK button.
class FormBoxes : public FormFixture
{
protected:
    void SetUp() override
    {
        m_name = QCoreApplication::applicationName();
        // As main sets it.
        QCoreApplication::setApplicationName(QStringLiteral("Ardvane"));
    }
    void TearDown() override { QCoreApplication::setApplicationName(m_name); }

    QString m_name;
};

TEST_F(FormBoxes, AHandlersFailureIsShownInTheErrorBox)
{
    FormOptions options;
    options.scratchFolder = m_dir.filePath("cache");
    options.chooseSaveFile = [this](const QString &) { return m_dir.filePath("no/such/list.txt"); };
    TForm1 form(options);
    BoxCloser closer;
    QTest::mouseClick(form.ColorButton2, Qt::LeftButton);
    ASSERT_TRUE(closer.closed);
    EXPECT_EQ(closer.seen.title, "Ardvane");
    EXPECT_EQ(closer.seen.text, "Cannot create file \"" + m_dir.filePath("no/such/list.txt") +
                                    "\". No such file or directory.");
    EXPECT_EQ(closer.seen.icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(closer.seen.applicationModal);
}

TEST_F(FormBoxes, AScansFailureIsShownInTheFailureBoxWhileTheRunIsUnderWay)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"one.htm\">1</a>"}});
    // The scratch folder's name is taken by a regular file.
    const QString blocked = m_dir.filePath("blocked");
    ardvane::testing::writeFile(blocked.toStdString(), "a file, not a folder");
    FormOptions options;
    options.scratchFolder = blocked;
    options.errorBox = [this](const QString &text) { errors << text; };
    TForm1 form(options);
    form.Edit1->setText(QString::fromStdString(server.url("/page.htm")));

    bool runUnderWay = false;
    BoxCloser closer([&] { runUnderWay = form.ThreadRunner1->OneThreadIsRunning(); });
    QTest::mouseClick(form.ColorButton1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.closed; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.ThreadRunner1->OneThreadIsRunning(); }));
    EXPECT_EQ(closer.seen.title, "Application Error");
    EXPECT_TRUE(closer.seen.text.startsWith("Exception EFCreateError in module app_test at "))
        << closer.seen.text.toStdString();
    EXPECT_TRUE(closer.seen.text.endsWith(".\r\nCannot create file \"" + blocked +
                                          "/tmp.html\". Not a directory.\r\n"))
        << closer.seen.text.toStdString();
    EXPECT_EQ(closer.seen.icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(closer.seen.applicationModal);
    EXPECT_TRUE(runUnderWay);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The list's context menu is there in the window; what its commands do is in
// listactions_test.cpp.
TEST_F(FormFixture, TheListsMenuCopiesTheItemUnderThePointer)
{
    std::vector<QUrl> opened;
    FormOptions options;
    options.openInBrowser = [&opened](const QUrl &address) {
        opened.push_back(address);
        return true;
    };
    auto form = makeForm(options);
    form->links()->append("https://example.test/page");
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QGuiApplication::clipboard()->clear();

    QWidget *viewport = form->TreeView1->viewport();
    const QPoint at = form->TreeView1->visualRect(form->links()->index(1)).center();
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu opened";
    const QList<QAction *> commands = menu->actions();
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0]->text(), "Kopyala");
    EXPECT_EQ(commands[1]->text(), "Tümünü kopyala");
    EXPECT_TRUE(commands[2]->isSeparator());
    EXPECT_EQ(commands[3]->text(), "Tarayıcıda aç");

    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(commands[3]).center());
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.test/page")});

    QTest::keyClick(form->TreeView1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.test/page");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A reply that moved the page and left the list without a link is said in
// the information box; the list and the count stay as the page left them.
TEST_F(FormFixture, ARedirectThatLeavesNoLinkIsSaid)
{
    struct Row
    {
        const char *name;
        std::string head; // status line and headers, without the empty line
        std::string body;
        std::string user; // typed before the host, as "user:password@"
        // The box's text with "%1" for the address typed without its user
        // part's password; empty for no box.
        QString said;
        int items; // in the list afterwards, the heading included
    };
    const Row rows[] = {
        {"301 with a Location",
         "HTTP/1.0 301 Moved Permanently\r\nLocation: http://example.test/new",
         "<html>Moved</html>", "", "\u201C%1\u201D moved to \u201Chttp://example.test/new\u201D.",
         1},
        {"passwords in both addresses are masked",
         "HTTP/1.1 302 Found\r\nLocation: https://bob:pw@example.test/new", "", "alice:s3cret@",
         "\u201C%1\u201D moved to \u201Chttps://bob:****@example.test/new\u201D.", 1},
        {"a relative Location is said as sent", "HTTP/1.0 307 Temporary Redirect\r\nLocation: /new",
         "", "", "\u201C%1\u201D moved to \u201C/new\u201D.", 1},
        {"the moved page holds a link",
         "HTTP/1.0 301 Moved Permanently\r\nLocation: http://example.test/new",
         "<a href=\"http://example.test/new\">here</a>", "", "", 2},
        {"no Location", "HTTP/1.0 301 Moved Permanently", "", "", "", 1},
        {"an empty Location", "HTTP/1.0 301 Moved Permanently\r\nLocation:", "", "", "", 1},
        {"not a redirect", "HTTP/1.0 200 OK\r\nLocation: http://example.test/new", "", "", "", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server({{row.head + "\r\n\r\n" + row.body}});
        QStringList said;
        FormOptions options;
        options.informationBox = [&said](const QString &text) { said << text; };
        auto form = makeForm(options);
        QStringList failures;
        form->ThreadRunner1->SetFailureBox(
            [&](const QString &, const QString &text) { failures << text; });
        const std::string typed =
            "http://" + row.user + "127.0.0.1:" + std::to_string(server.port()) + "/old";
        form->Edit1->setText(QString::fromStdString(typed));
        QTest::mouseClick(form->ColorButton1, Qt::LeftButton);
        // The scan reads the address box through this thread: wait with the
        // event loop running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ThreadRunner1->OneThreadIsRunning(); }));

        const std::string shown = "http://" + std::string(row.user.empty() ? "" : "alice:****@") +
                                  "127.0.0.1:" + std::to_string(server.port()) + "/old";
        if (row.said.isEmpty())
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        else
            EXPECT_EQ(said, QStringList{row.said.arg(QString::fromStdString(shown))});
        EXPECT_EQ(form->links()->count(), row.items);
        EXPECT_EQ(form->Label3->text(), QString::number(row.items - 1));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    }
}

TEST_F(FormBoxes, ARedirectIsSaidInAnInformationBox)
{
    TestServer server(
        {{"HTTP/1.0 301 Moved Permanently\r\nLocation: http://example.test/new\r\n\r\n"}});
    FormOptions options;
    options.scratchFolder = m_dir.filePath("cache");
    options.errorBox = [this](const QString &text) { errors << text; };
    TForm1 form(options);
    form.Edit1->setText(QString::fromStdString(server.url("/old")));
    BoxCloser closer;
    QTest::mouseClick(form.ColorButton1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.closed; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.ThreadRunner1->OneThreadIsRunning(); }));
    EXPECT_EQ(closer.seen.title, "Ardvane");
    EXPECT_EQ(closer.seen.text,
              QString::fromStdString("\u201C" + server.url("/old") +
                                     "\u201D moved to \u201Chttp://example.test/new\u201D."));
    EXPECT_EQ(closer.seen.icon, QMessageBox::Information);
    EXPECT_EQ(closer.seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(closer.seen.applicationModal);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
