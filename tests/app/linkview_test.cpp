// The list's view and its storage: rows in their places however long the
// list, keyboard and mouse as in a tree view, and rows kept whole across the
// model's blocks.

#include "app/linklistmodel.h"
#include "app/linktreeview.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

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
        LinkBatch batch;
        for (int i = 0; i < count; ++i)
            batch.add("row" + std::to_string(model.count() + i));
        model.appendAll(batch);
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

} // namespace

TEST(LinkListModelTest, RowsStayWholeAndInOrderAcrossBlocks)
{
    LinkListModel model;
    model.append("heading");
    // One batch that fills the first block and runs into the second, then
    // single rows into the second.
    LinkBatch batch;
    const int batchRows = LinkListModel::kBlockRows + 10;
    for (int i = 0; i < batchRows; ++i)
        batch.add(std::string(i % 7, 'x') + std::to_string(i));
    model.appendAll(batch);
    model.append("");
    model.append("last");

    ASSERT_EQ(model.count(), batchRows + 3);
    EXPECT_EQ(model.rowCount(), model.count());
    EXPECT_EQ(model.text(0), "heading");
    for (int i = 0; i < batchRows; ++i)
        ASSERT_EQ(model.text(i + 1), batch.text(i)) << "row " << i + 1;
    EXPECT_EQ(model.text(batchRows + 1), "");
    EXPECT_EQ(model.text(batchRows + 2), "last");

    // An edit on each side of the boundary changes its own row only.
    const int boundary = LinkListModel::kBlockRows;
    model.setText(boundary - 1, "before the boundary");
    model.setText(boundary, "after the boundary");
    EXPECT_EQ(model.text(boundary - 1), "before the boundary");
    EXPECT_EQ(model.text(boundary), "after the boundary");
    EXPECT_EQ(model.text(boundary - 2), batch.text(boundary - 3));
    EXPECT_EQ(model.text(boundary + 1), batch.text(boundary));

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
