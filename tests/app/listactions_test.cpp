// The list's context menu and Ctrl+C, as a person uses them: a right click on
// an item, a choice in the menu, what lands on the clipboard and what would
// open in the browser.

#include "app/errorbox.h"
#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "app/listactions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ardvane;

namespace {

// A marker the tests put on the clipboard first, so that a command that
// copies nothing shows.
const QString kUntouched = QStringLiteral("(clipboard untouched)");

// A window with the list and an address box beside it, the list's commands
// installed with an opener that only notes what it is given.
class ListActionsTest : public ::testing::Test
{
protected:
    ListActionsTest()
    {
        auto *layout = new QVBoxLayout(&window);
        view = new LinkTreeView;
        edit = new QLineEdit(QStringLiteral("typed text"));
        layout->addWidget(view);
        layout->addWidget(edit);
        view->setModel(&model);
        actions = new ListActions(
            view,
            [this](const QUrl &address) {
                opened.push_back(address.toString(QUrl::FullyEncoded).toStdString());
                return openSucceeds;
            },
            [this](const std::function<void()> &command) {
                Guarded(command, [this](const QString &text) { errors << text; });
            });
        window.resize(400, 300);
        QGuiApplication::clipboard()->setText(kUntouched);
    }

    void setItems(const std::vector<std::string> &items)
    {
        model.clear();
        for (const std::string &item : items)
            model.append(item);
    }

    void select(int row)
    {
        view->selectionModel()->select(model.index(row), QItemSelectionModel::ClearAndSelect);
        view->setCurrentIndex(model.index(row));
    }

    // Shows the window with the list focused.
    bool showFocused()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        view->setFocus();
        return QTest::qWaitFor([&] { return view->hasFocus(); });
    }

    // A right click on `row` as the platform delivers it: the press and
    // release, then the context menu event at the same place. Returns the
    // menu that opened, or null.
    QMenu *rightClick(int row) { return rightClickAt(view->visualRect(model.index(row)).center()); }
    QMenu *rightClickAt(QPoint at)
    {
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    }

    // The menu's command named `text`, or null.
    static QAction *command(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Clicks the command named `text` in the open menu, as a person would.
    static void choose(QMenu *menu, const QString &text)
    {
        QAction *action = command(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    QWidget window;
    LinkListModel model;
    LinkTreeView *view = nullptr;
    QLineEdit *edit = nullptr;
    ListActions *actions = nullptr;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    QStringList errors;
};

const QString kCopy = QStringLiteral("Kopyala");
const QString kCopyAll = QStringLiteral("Tümünü kopyala");
const QString kOpen = QStringLiteral("Tarayıcıda aç");

} // namespace

TEST_F(ListActionsTest, ARightClickOpensTheMenuOnTheItemUnderThePointer)
{
    setItems({"Sitede Bulunan Linkler", "one.htm", "https://example.test/two"});
    ASSERT_TRUE(showFocused());
    QMenu *menu = rightClick(2);
    ASSERT_NE(menu, nullptr) << "no menu opened";
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{kCopy, kCopyAll, kOpen}));
    // The click selected the item under the pointer.
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 2);
    // The menu shows the copy shortcut beside its command.
    EXPECT_EQ(command(menu, kCopy)->shortcut(), QKeySequence(QKeySequence::Copy));

    choose(menu, kCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.test/two");
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ListActionsTest, TheMenuKeyOpensTheMenuAtTheSelectedItem)
{
    setItems({"Sitede Bulunan Linkler", "one.htm", "two.htm", "three.htm"});
    ASSERT_TRUE(showFocused());
    QWidget *viewport = view->viewport();
    const QRect row = view->visualRect(model.index(2));
    struct Row
    {
        const char *name;
        int selected; // -1 for none
        QPoint at;    // where the menu opens, in the viewport
    };
    const Row rows[] = {
        {"an item selected", 2, QPoint(row.left() + row.height(), row.bottom())},
        {"none selected", -1, viewport->rect().center()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        view->selectionModel()->clearSelection();
        if (r.selected >= 0)
            select(r.selected);
        // The platform's keyboard menu event, at a place of its own choosing.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                view->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(view, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu opened";
        EXPECT_EQ(menu->pos(), viewport->mapToGlobal(r.at));
        menu->close();
    }
}

TEST_F(ListActionsTest, CopyAllPutsEveryItemOnItsOwnLine)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> items;
        QString copied;
    };
    const Row rows[] = {
        {"heading and links",
         {"Sitede Bulunan Linkler", "one.htm", "two.htm"},
         "Sitede Bulunan Linkler\none.htm\ntwo.htm"},
        {"one item", {"one.htm"}, "one.htm"},
        {"an empty item keeps its line", {"a", "", "b"}, "a\n\nb"},
        {"an item with a line break keeps it", {"a\r\nb", "c"}, "a\r\nb\nc"},
        {"text beyond ASCII",
         {"\xC5\x9E"
          "ehir.htm",
          "x"},
         QStringLiteral("Şehir.htm\nx")},
        {"equal items stay two", {"x", "x"}, "x\nx"},
    };
    ASSERT_TRUE(showFocused());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setItems(row.items);
        QGuiApplication::clipboard()->setText(kUntouched);
        QMenu *menu = rightClick(0);
        ASSERT_NE(menu, nullptr);
        choose(menu, kCopyAll);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), row.copied);
    }
}

TEST_F(ListActionsTest, CommandsAreOfferedOnlyWhenThereIsSomethingToCopy)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> items;
        bool onAnItem; // right click on the first item, else below the items
        bool copy, copyAll, open;
    };
    const Row rows[] = {
        {"an empty list", {}, false, false, false, false},
        {"below the items", {"https://example.test/", "b"}, false, false, true, false},
        {"on an address", {"https://example.test/", "b"}, true, true, true, true},
        {"on a relative target", {"b.htm", "https://example.test/"}, true, true, true, false},
    };
    ASSERT_TRUE(showFocused());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setItems(row.items);
        QMenu *menu = row.onAnItem
                          ? rightClick(0)
                          : rightClickAt(view->viewport()->rect().bottomLeft() + QPoint(10, -10));
        ASSERT_NE(menu, nullptr) << "no menu opened";
        EXPECT_EQ(command(menu, kCopy)->isEnabled(), row.copy);
        EXPECT_EQ(command(menu, kCopyAll)->isEnabled(), row.copyAll);
        EXPECT_EQ(command(menu, kOpen)->isEnabled(), row.open);
        menu->close();
    }
}

TEST_F(ListActionsTest, CtrlCCopiesTheSelectedItemWhileTheListHasTheFocus)
{
    setItems({"Sitede Bulunan Linkler", "one.htm", "two.htm"});
    ASSERT_TRUE(showFocused());
    select(1);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one.htm");

    // The keyboard moves the selection; Ctrl+C follows it.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "two.htm");

    // With no item selected there is nothing to copy, not even the item
    // that holds the focus mark: the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText(kUntouched);
    view->selectionModel()->clearSelection();
    ASSERT_TRUE(view->currentIndex().isValid());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kUntouched);

    // In the address box Ctrl+C is the box's own.
    QGuiApplication::clipboard()->setText(kUntouched);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    edit->setSelection(0, 5);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "typed");
}

TEST_F(ListActionsTest, OpenInBrowserOnlyForAbsoluteWebAddresses)
{
    struct Row
    {
        const char *item;
        // What reaches the browser; null when the menu does not offer it.
        const char *opens;
    };
    const Row rows[] = {
        {"http://example.test/page.htm", "http://example.test/page.htm"},
        {"https://example.test/a?b=c#d", "https://example.test/a?b=c#d"},
        // Scheme and host name are the same in any case; the path is not.
        {"HTTP://EXAMPLE.TEST/UPPER", "http://example.test/UPPER"},
        {"HttpS://example.test:8443/", "https://example.test:8443/"},
        {"http://user:pw@example.test/", "http://user:pw@example.test/"},
        {"one.htm", nullptr},
        {"/from/the/root.htm", nullptr},
        {"//example.test/no-scheme", nullptr},
        {"#section", nullptr},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:void(0)", nullptr},
        {"mailto:someone@example.test", nullptr},
        {"file:///home/user/page.htm", nullptr},
        {"ftp://example.test/file", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"", nullptr},
        {"http://", nullptr},
        {"http:relative.htm", nullptr},
        {" http://example.test/", nullptr},
        {"http://example.test/ x", nullptr},
        {"http://exa mple.test/", nullptr},
    };
    std::vector<std::string> items;
    for (const Row &row : rows)
        items.emplace_back(row.item);
    setItems(items);
    ASSERT_TRUE(showFocused());
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(std::string("item \"") + row.item + "\"");
        opened.clear();
        QMenu *menu = rightClick(i);
        ASSERT_NE(menu, nullptr);
        QAction *open = command(menu, kOpen);
        EXPECT_EQ(open->isEnabled(), row.opens != nullptr);
        if (row.opens != nullptr) {
            choose(menu, kOpen);
            EXPECT_EQ(opened, std::vector<std::string>{row.opens});
        } else {
            // Not even a direct trigger hands it on.
            open->trigger();
            menu->close();
            EXPECT_TRUE(opened.empty());
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ListActionsTest, AnAddressNothingCouldOpenIsSaidWithoutItsPassword)
{
    setItems({"https://alice:s3cret@example.test/x"});
    ASSERT_TRUE(showFocused());
    openSucceeds = false;
    QMenu *menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    choose(menu, kOpen);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(errors,
              QStringList{"Cannot open \"https://alice:****@example.test/x\" in the browser."});
}
