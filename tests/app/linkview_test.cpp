// The list's view and its storage: rows in their places however long the
// list, keyboard and mouse as in a tree view, and rows kept whole across the
// model's blocks.

#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "core/base/exceptions.h"
#include "core/base/stringlist.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace ardvane;

namespace {

const QColor kBackground(0, 0, 0);
const QColor kText(0, 255, 0);

class LinkViewTest : public ::testing::Test
{
protected:
    LinkViewTest()
    {
        view.setColors(kBackground, kText);
        view.setModel(&model);
        view.resize(300, 200);
    }

    void addRows(int count)
    {
        std::vector<TStringList> batch(1);
        for (int i = 0; i < count; ++i)
            batch[0].Add("row" + std::to_string(model.count() + i));
        model.appendAll(std::move(batch));
    }

    int currentRow() const { return view.currentIndex().row(); }

    LinkListModel model;
    LinkTreeView view;
};

// Pixels in `rect` of `image` of the text colour, or of a shade of it where
// the glyphs' edges are smoothed.
int textPixels(const QImage &image, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.green() > 100 && c.red() < 60 && c.blue() < 60;
        }
    return count;
}

// A long link: a data: address of about `bytes` bytes.
std::string dataAddress(std::size_t bytes)
{
    std::string text = "data:text/plain;base64,";
    while (text.size() < bytes)
        text += "QXJkdmFuZSBsaXN0cyBsaW5rcy4g";
    return text;
}

// The style of the view, recording the longest item text that it was given
// to lay out: to draw a row, to place its text or to measure it.
class TextCountingStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        note(option);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override
    {
        note(option);
        return QProxyStyle::subElementRect(element, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        note(option);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    mutable qsizetype longest = 0;

private:
    void note(const QStyleOption *option) const
    {
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
            longest = std::max(longest, item->text.size());
    }
};

} // namespace

TEST(LinkListModelTest, RowsStayWholeAndInOrderHoweverTheyArrive)
{
    // Single rows, small batches that are copied, large ones that are taken
    // over, and enough of them to fill several blocks.
    LinkListModel model;
    std::vector<std::string> expected;
    // A batch of lists of the given lengths.
    auto addBatch = [&](std::initializer_list<int> lengths) {
        std::vector<TStringList> batch;
        for (const int rows : lengths) {
            batch.emplace_back();
            for (int i = 0; i < rows; ++i) {
                expected.push_back(std::string(expected.size() % 5, 'x') +
                                   std::to_string(expected.size()));
                batch.back().Add(expected.back());
            }
        }
        model.appendAll(std::move(batch));
        EXPECT_TRUE(batch.empty()) << "the batch is left empty";
    };
    model.append("heading");
    expected.push_back("heading");
    addBatch({LinkListModel::kCopiedRows - 1, LinkListModel::kCopiedRows, 0, 7});
    for (int i = 0; i < 40; ++i)
        addBatch({LinkListModel::kCopiedRows / 2});
    addBatch({3 * LinkListModel::kBlockRows, 1});
    model.append("");
    expected.push_back("");
    addBatch({});
    addBatch({0});

    ASSERT_EQ(model.count(), static_cast<int>(expected.size()));
    EXPECT_EQ(model.rowCount(), model.count());
    for (int row = 0; row < model.count(); ++row)
        ASSERT_EQ(model.text(row), expected[static_cast<std::size_t>(row)]) << "row " << row;

    // An edit on each side of a boundary between batches changes its own row only.
    const int boundary = LinkListModel::kCopiedRows;
    model.setText(boundary - 1, "before");
    model.setText(boundary, "after");
    expected[boundary - 1] = "before";
    expected[boundary] = "after";
    for (int row = boundary - 3; row < boundary + 3; ++row)
        EXPECT_EQ(model.text(row), expected[static_cast<std::size_t>(row)]) << "row " << row;
    EXPECT_THROW(model.text(model.count()), EStringListError);
    EXPECT_THROW(model.text(-1), EStringListError);

    model.clear();
    EXPECT_EQ(model.count(), 0);
    model.append("again");
    EXPECT_EQ(model.text(0), "again");
}

TEST_F(LinkViewTest, RowsHaveTheirPlacesAndTheScrollBarCountsRows)
{
    addRows(100000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int height = view.rowHeight();
    const int shown = view.visibleRows();
    ASSERT_GT(height, 0);
    ASSERT_GT(shown, 1);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), model.count() - shown);

    // Rows added below the view lengthen the scroll bar and move nothing.
    const QModelIndex top = model.index(0);
    addRows(5);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), model.count() - shown);
    EXPECT_EQ(view.visualRect(top).top(), 0);

    // The last row scrolled into view sits at the bottom, where a click finds it.
    const QModelIndex last = model.index(model.count() - 1);
    view.scrollTo(last);
    const QRect rect = view.visualRect(last);
    EXPECT_EQ(rect.top(), (shown - 1) * height);
    EXPECT_EQ(rect.left(), view.indentation());
    EXPECT_EQ(view.indexAt(rect.center()), last);
    EXPECT_EQ(view.indexAt(QPoint(rect.center().x(), rect.top() - 1)),
              model.index(model.count() - 2));
}

TEST_F(LinkViewTest, KeysMoveTheCurrentRowAsInATree)
{
    addRows(1000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(model.index(0));
    const int page = view.visibleRows();

    struct Step
    {
        Qt::Key key;
        int row;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1},   {Qt::Key_Down, 2},
        {Qt::Key_Up, 1},     {Qt::Key_PageDown, 1 + page},
        {Qt::Key_PageUp, 1}, {Qt::Key_Up, 0},
        {Qt::Key_Up, 0},     {Qt::Key_End, 999},
        {Qt::Key_Down, 999}, {Qt::Key_PageDown, 999},
        {Qt::Key_Home, 0},   {Qt::Key_Right, 0},
    };
    for (const Step &step : steps) {
        QTest::keyClick(&view, step.key);
        EXPECT_EQ(currentRow(), step.row) << "after key " << step.key;
        // The current row is always in view.
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
            << "after key " << step.key;
    }
}

TEST_F(LinkViewTest, AClickSelectsAndASecondClickEdits)
{
    addRows(50);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    const QPoint third = view.visualRect(model.index(2)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(currentRow(), 2);
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(2)));

    // Clicked again after the double-click time: the editor opens on it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third);
    auto *editor = view.findChild<QLineEdit *>();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = view.findChild<QLineEdit *>();
        return editor != nullptr && editor->isVisible();
    }));
    EXPECT_EQ(editor->text(), "row2");
    EXPECT_TRUE(view.visualRect(model.index(2)).intersects(editor->geometry()));
}

TEST_F(LinkViewTest, TheEditorOfALongItemKeepsItsWholeText)
{
    // A line edit holds 32767 characters unless told otherwise; an edit
    // confirmed unchanged must not shorten a 50 KB link.
    const std::string text = dataAddress(50 * 1024);
    model.append("short");
    model.append(text);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(model.index(1));
    view.edit(model.index(1));
    auto *editor = view.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().size(), static_cast<qsizetype>(text.size()));
    editor->end(false);
    QTest::keyClicks(editor, "!");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate stores the edit once the key has been handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.text(1) != text; }));
    EXPECT_TRUE(model.text(1) == text + "!") << model.text(1).size() << " bytes stored";
}

TEST_F(LinkViewTest, PaintsTheShownRowsAndTheRootLines)
{
    addRows(3);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const int height = view.rowHeight();

    for (int row = 0; row < 3; ++row) {
        const QRect rect = view.visualRect(model.index(row));
        EXPECT_GT(textPixels(image, rect), 10) << "text of row " << row;
        // Each row has its dotted stub at the root, in the indent.
        int dots = 0;
        for (int x = 0; x < view.indentation(); ++x)
            dots += image.pixelColor(x, row * height + height / 2) != kBackground;
        EXPECT_GE(dots, 3) << "stub of row " << row;
    }
    // Below the last row: the background only, the line at the root ending
    // at the last row's middle.
    const QRect below(0, 3 * height + 1, image.width(), image.height() - 3 * height - 1);
    int other = 0;
    for (int y = below.top(); y <= below.bottom(); ++y)
        for (int x = below.left(); x <= below.right(); ++x)
            other += image.pixelColor(x, y) != kBackground;
    EXPECT_EQ(other, 0);

    // Rows added while the list is shown appear on the screen (what the
    // window last painted, not a fresh rendering).
    addRows(2);
    const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
    const QRect fifth = view.visualRect(model.index(4)).translated(origin);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage screen = view.screen()->grabWindow(view.winId()).toImage();
            return textPixels(screen, fifth) > 10;
        },
        1000));
}

TEST_F(LinkViewTest, AnItemNotShownWholeHasItsWholeTextAsAToolTip)
{
    struct Row
    {
        const char *name;
        std::string text;
        bool toolTip;
    };
    const Row rows[] = {
        {"short, one line", "short", false},
        {"empty", "", false},
        {"too long for the row", "https://example.test/" + std::string(400, 'a') + "/end", true},
        {"cut at CR LF", "https://example.test/a\r\nb.html", true},
        {"cut at LF", "first\nsecond", true},
        {"cut at CR", "first\rsecond", true},
        {"ending in a line break", "short\r\n", true},
        {"long and broken", std::string(400, 'b') + "\r\nsecond", true},
        {"a 50 KB line, then another", dataAddress(50 * 1024) + "\nsecond", true},
        {"fits, longer than the first measure", std::string(40, 'i'), false},
    };
    for (const Row &row : rows)
        model.append(row.text);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        // A tool tip lingers a moment after it is hidden.
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = view.visualRect(model.index(i)).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        const std::string shown = QToolTip::isVisible() ? QToolTip::text().toStdString() : "";
        EXPECT_EQ(shown, row.toolTip ? row.text : "");
    }
}

TEST_F(LinkViewTest, TheCurrentRowHasADottedFocusMarkInItsTextColour)
{
    addRows(3);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QColor highlightedText =
        view.palette().color(QPalette::Active, QPalette::HighlightedText);
    ASSERT_NE(highlightedText, view.palette().color(QPalette::Active, QPalette::Highlight));

    struct Row
    {
        const char *name;
        bool focused;
        bool selected;
        QColor mark; // invalid: no mark
    };
    const Row rows[] = {
        {"focused, current row not selected", true, false, kText},
        {"focused, current row selected", true, true, highlightedText},
        {"without the focus", false, true, QColor()},
        {"without the focus, not selected", false, false, QColor()},
    };
    const QModelIndex current = model.index(1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        view.selectionModel()->clearSelection();
        view.selectionModel()->setCurrentIndex(current, row.selected
                                                            ? QItemSelectionModel::ClearAndSelect
                                                            : QItemSelectionModel::NoUpdate);
        if (row.focused)
            view.setFocus();
        else
            view.clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus() == row.focused; }));
        const QImage image = view.viewport()->grab().toImage();
        const QRect rect = view.visualRect(current);

        // The row's top edge right of its text, and its left edge.
        int marked = 0, inTextColour = 0, neighbours = 0;
        for (int x = rect.left() + 60; x <= rect.right(); ++x) {
            const bool dot = image.pixelColor(x, rect.top()) == row.mark;
            marked += dot;
            neighbours += dot && image.pixelColor(x + 1, rect.top()) == row.mark;
            inTextColour += image.pixelColor(x, rect.top()) == kText ||
                            image.pixelColor(x, rect.top()) == highlightedText;
        }
        int markedLeft = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            markedLeft += image.pixelColor(rect.left(), y) == row.mark;
        const int length = rect.right() - rect.left() - 59;
        if (row.mark.isValid()) {
            EXPECT_NEAR(marked, length / 2, 1) << "every other pixel of the top edge";
            EXPECT_EQ(neighbours, 0) << "dotted, not a line";
            EXPECT_GE(markedLeft, rect.height() / 2 - 1) << "the left edge";
        } else {
            EXPECT_EQ(inTextColour, 0) << "no mark in a text colour";
        }
    }
}

TEST(LinkViewLookTest, ARowLooksAsTheStyleDrawsTheItemsWholeText)
{
    // The view hands the style only what a row can show; a view with a plain
    // delegate hands it the whole text. Each row must come out the same,
    // pixel for pixel, in rows one line high and rows two lines high (the
    // first item sets the height).
    struct Row
    {
        const char *name;
        std::string text;
    };
    const std::string longLine = "https://example.test/" + std::string(400, 'a');
    const Row rows[] = {
        {"short", "short"},
        {"empty", ""},
        {"fits, longer than the first measure", std::string(60, 'i')},
        {"too long for the row", longLine},
        {"a 50 KB data: address", dataAddress(50 * 1024)},
        {"narrow characters past the row", std::string(3000, '.') + "end"},
        {"two lines", "first\nsecond"},
        {"four lines", "x\ny\nz\nw"},
        {"ending in a line break", "short\r\n"},
        {"starting with a line break", "\nsecond"},
        {"a long line, then another", longLine + "\nsecond"},
        {"a line break far into a long text", dataAddress(50 * 1024) + "\nsecond"},
        {"many lines",
         [] {
             std::string text;
             for (int i = 0; i < 200; ++i)
                 text += "line " + std::to_string(i) + "\n";
             return text;
         }()},
        {"tabs", std::string(40, '\t') + longLine},
        {"combining accents",
         [] {
             std::string text;
             for (int i = 0; i < 300; ++i)
                 text += "e\xcc\x81";
             return text;
         }()},
        {"characters outside the basic plane",
         [] {
             std::string text;
             for (int i = 0; i < 300; ++i)
                 text += "\xf0\x9d\x90\x80"; // U+1D400
             return text;
         }()},
        {"line separators", "first\xe2\x80\xa8second\xe2\x80\xa8third"},
        {"other breaks and controls", "a\rb\vc\fd\xc2\x85"
                                      "e\xe2\x80\xa9"
                                      "f"},
    };
    for (const char *first : {"one line", "two\nlines"}) {
        SCOPED_TRACE(first);
        LinkListModel model;
        model.append(first);
        for (const Row &row : rows)
            model.append(row.text);
        LinkTreeView view;
        LinkTreeView reference;
        reference.setItemDelegate(new QStyledItemDelegate(&reference));
        for (LinkTreeView *v : {&view, &reference}) {
            v->setColors(kBackground, kText);
            v->setModel(&model);
            v->resize(300, 1000);
            v->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
        }
        ASSERT_EQ(view.rowHeight(), reference.rowHeight());
        const QImage image = view.viewport()->grab().toImage();
        const QImage expected = reference.viewport()->grab().toImage();
        for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
            SCOPED_TRACE(rows[i].name);
            const QRect rect = view.visualRect(model.index(i + 1));
            ASSERT_TRUE(image.rect().contains(rect));
            EXPECT_TRUE(image.copy(rect) == expected.copy(rect));
        }
    }
}

TEST(LinkViewLookTest, ARowLaysOutOnlyWhatCanShowWhateverTheItemsLength)
{
    // Megabyte items: one line, lines of a hundred characters, and one line
    // ending in a line break. Sizing the rows, painting them and deciding on
    // a tool tip examine only the characters that a row can show. (The tool
    // tip itself, with the whole text, is asked for on a shorter item: a
    // label of a megabyte takes seconds to lay out.)
    const std::string line = dataAddress(1 << 20);
    std::string lines;
    while (lines.size() < (1u << 20))
        lines += std::string(99, 'l') + "\n";
    const std::string tipped = dataAddress(64 * 1024) + "\nsecond";
    TextCountingStyle style;
    LinkListModel model;
    for (const std::string &item : {line, lines, line + "\n", tipped})
        model.append(item);
    LinkTreeView view;
    view.setStyle(&style);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.rect().contains(view.visualRect(model.index(3))));
    view.viewport()->grab();

    const QPoint at = view.visualRect(model.index(3)).center();
    QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text() == QString::fromStdString(tipped)) << "the whole text";
    EXPECT_GT(style.longest, 0);
    EXPECT_LE(style.longest, 4096) << "characters of one item given to the style";
}
