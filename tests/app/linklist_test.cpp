// The link list: what goes in, when, the counter, Save and Clear.

#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "tests/app/apptestsupport.h"
#include "widgets/colorbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <thread>

using namespace ardvane;
using ardvane::testing::FormFixture;
using ardvane::testing::readFile;
using ardvane::testing::writeFile;

namespace {

// Reports links the way the parser does during a scan: from another thread.
void reportFromWorker(TForm1 &form, const std::vector<std::string> &links)
{
    std::thread worker([&] {
        for (const std::string &link : links)
            form.HTMLKeyParser1KeyFound(&form.HTMLKeyParser1, "google", link, "whole text");
    });
    worker.join();
}

std::vector<std::string> itemsOf(const TForm1 &form)
{
    std::vector<std::string> items;
    for (int i = 0; i < form.links()->count(); ++i)
        items.emplace_back(form.links()->text(i));
    return items;
}

bool waitForCount(TForm1 &form, int count)
{
    return QTest::qWaitFor([&] { return form.LinkCount == count; }, 10000);
}

} // namespace

TEST_F(FormFixture, StartsWithTheHeadingItemAndCountZero)
{
    auto form = makeForm();
    EXPECT_EQ(itemsOf(*form), std::vector<std::string>{"Sitede Bulunan Linkler"});
    EXPECT_EQ(form->Label3->text(), "0");
    EXPECT_EQ(form->LinkCount, 0);
}

TEST_F(FormFixture, LinksFromAnotherThreadArriveInOrderAndComplete)
{
    auto form = makeForm();
    std::vector<std::string> links;
    for (int i = 0; i < 25000; ++i)
        links.push_back("page" + std::to_string(i) + ".html");
    reportFromWorker(*form, links);
    ASSERT_TRUE(waitForCount(*form, 25000));
    EXPECT_EQ(form->Label3->text(), "25000");
    auto items = itemsOf(*form);
    ASSERT_EQ(items.size(), links.size() + 1);
    EXPECT_EQ(items.front(), "Sitede Bulunan Linkler");
    EXPECT_TRUE(std::equal(links.begin(), links.end(), items.begin() + 1));
}

TEST_F(FormFixture, ClearEmptiesTheListButTheCountGoesOn)
{
    auto form = makeForm();
    reportFromWorker(*form, {"a", "b", "c", "d", "e"});
    ASSERT_TRUE(waitForCount(*form, 5));
    QTest::mouseClick(form->ColorButton3, Qt::LeftButton);
    EXPECT_EQ(form->links()->count(), 0);
    EXPECT_EQ(form->Label3->text(), "5");
    reportFromWorker(*form, {"x", "y", "z"});
    ASSERT_TRUE(waitForCount(*form, 8));
    EXPECT_EQ(form->Label3->text(), "8");
    EXPECT_EQ(itemsOf(*form), (std::vector<std::string>{"x", "y", "z"}));

    // The heading is gone for good: a saved list starts with the first link.
    saveAnswer = m_dir.filePath("after-clear.txt");
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(saveAnswer.toStdString()), "x\r\ny\r\nz\r\n");
}

TEST_F(FormFixture, SaveWritesOneCrLfLinePerItemUnchanged)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> links;
        std::string saved;
    };
    const std::string heading = "Sitede Bulunan Linkler\r\n";
    const Row rows[] = {
        {"two links", {"index.html", "about.html"}, heading + "index.html\r\nabout.html\r\n"},
        {"same text twice", {"a.htm", "a.htm"}, heading + "a.htm\r\na.htm\r\n"},
        {"empty text", {""}, heading + "\r\n"},
        {"line breaks inside", {"one\r\ntwo"}, heading + "one\r\ntwo\r\n"},
        {"bytes kept", {"caf\xc3\xa9 \xff\t"}, heading + "caf\xc3\xa9 \xff\t\r\n"},
        {"long text", {std::string(100000, 'x')}, heading + std::string(100000, 'x') + "\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto form = makeForm();
        reportFromWorker(*form, row.links);
        ASSERT_TRUE(waitForCount(*form, int(row.links.size())));
        EXPECT_EQ(form->links()->count(), int(row.links.size()) + 1);
        saveAnswer = m_dir.filePath("saved");
        QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(readFile(saveAnswer.toStdString()), row.saved);
    }
    // The example of two links right after start: 48 bytes.
    EXPECT_EQ((heading + "index.html\r\nabout.html\r\n").size(), 48u);
}

TEST_F(FormFixture, SaveReplacesWithoutAQuestionAndOffersTheLastName)
{
    auto form = makeForm();
    const std::string target = path("list");
    writeFile(target, "an older and much longer content");
    saveAnswer = QString::fromStdString(target);
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(target), "Sitede Bulunan Linkler\r\n");
    EXPECT_FALSE(std::filesystem::exists(target + ".txt"));

    // Cancelled: nothing is written, and the last name is offered again.
    QTest::mouseClick(form->ColorButton3, Qt::LeftButton);
    saveAnswer.clear();
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(target), "Sitede Bulunan Linkler\r\n");
    ASSERT_EQ(offeredNames.size(), 2);
    EXPECT_EQ(offeredNames[0], "");
    EXPECT_EQ(offeredNames[1], QString::fromStdString(target));

    // An empty list empties the file.
    saveAnswer = QString::fromStdString(target);
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST_F(FormFixture, AnItemEditedInPlaceIsSavedAsEdited)
{
    auto form = makeForm();
    form->show();
    const QModelIndex heading = form->links()->index(0);
    form->TreeView1->setCurrentIndex(heading);
    form->TreeView1->edit(heading);
    auto *editor = form->TreeView1->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("Bağlantılar"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->links()->text(0) != "Sitede Bulunan Linkler"; }));
    EXPECT_EQ(form->links()->text(0), "Ba\xc4\x9f"
                                      "lant\xc4\xb1lar");
    EXPECT_EQ(form->LinkCount, 0);

    saveAnswer = m_dir.filePath("edited");
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(saveAnswer.toStdString()), "Ba\xc4\x9f"
                                                  "lant\xc4\xb1lar\r\n");
}
