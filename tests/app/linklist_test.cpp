// The link list: what goes in, when, the counter, Save and Clear.

#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "core/base/fileio.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"
#include "tests/app/apptestsupport.h"
#include "widgets/colorbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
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

// A page of `starts` anchor starts and one end: every find runs to the end,
// so the finds together hold about 9 * starts * starts / 2 bytes.
std::string nestedFindsPage(int starts)
{
    std::string page;
    for (int i = 0; i < starts; ++i)
        page += "<a href=\"";
    return page + "\">\n";
}

// The finds of `page` with the window's rule, in order.
std::vector<std::string> findsOf(const std::string &page)
{
    THTMLKeyParser parser;
    std::vector<std::string> finds;
    parser.SetParser(LinkRuleLines());
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view found,
                             std::string_view) { finds.emplace_back(found); });
    parser.AnalyseText(TStringList::NormalizedText(page));
    return finds;
}

// Scans the file `path` the way the scan worker does, on a thread of its
// own, into the window's list; the analysed text is kept in `analysed` as
// long as something else keeps it.
void scanFileFromWorker(TForm1 &form, const std::string &path,
                        std::weak_ptr<const char> *analysed = nullptr)
{
    std::thread worker([&] {
        THTMLKeyParser parser;
        parser.SetParser(LinkRuleLines());
        parser.SetOnKeyFound([&](THTMLKeyParser *sender, const std::string &key,
                                 std::string_view found, std::string_view text) {
            if (analysed)
                *analysed = sender->AnalysedText().data;
            form.HTMLKeyParser1KeyFound(sender, key, found, text);
        });
        parser.SetFileName(path);
    });
    worker.join();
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

// Nested finds: a page of 100 KB whose 11,377 finds hold 582 MB of text. The
// items refer into the page instead of holding copies, so the list holds the
// page once and a small record per find, and every item is still whole.
TEST_F(FormFixture, NestedFindsCostThePageOnceAndARecordEach)
{
    constexpr int kStarts = 11377;
    const std::string page = nestedFindsPage(kStarts);
    const std::string file = path("nested.html");
    writeFile(file, page);
    auto form = makeForm();
    scanFileFromWorker(*form, file);
    ASSERT_TRUE(waitForCount(*form, kStarts));
    const LinkListModel &links = *form->links();
    ASSERT_EQ(links.count(), kStarts + 1);
    std::size_t findBytes = 0;
    for (int row = 1; row < links.count(); ++row) {
        const std::size_t length = links.text(row).size();
        ASSERT_EQ(length, std::size_t(9) * std::size_t(kStarts - row)) << "row " << row;
        findBytes += length;
    }
    EXPECT_EQ(findBytes, std::size_t(9) * (kStarts - 1) * kStarts / 2); // 582,411,384
    // The page as analysed: its line, ended by CR LF.
    EXPECT_EQ(links.sharedTextBytes(), page.size() + 1);
    const std::size_t perFind = 16;
    const std::size_t blockRecords = 12 * LinkListModel::kBlockRows;
    EXPECT_LE(links.ownBytes(), perFind * std::size_t(links.count()) + blockRecords + 4096);
}

// Saving writes what the list holds: the finds as they stand in the page,
// and an item edited in place as edited, without touching the page or the
// items beside it. Clear lets go of the page.
TEST_F(FormFixture, ItemsThatReferIntoThePageAreSavedWholeAndEditedOnTheirOwn)
{
    const std::string page = nestedFindsPage(1500);
    const std::string file = path("nested.html");
    writeFile(file, page);
    const std::vector<std::string> finds = findsOf(page);
    ASSERT_EQ(finds.size(), 1500u);
    auto form = makeForm();
    std::weak_ptr<const char> analysed;
    scanFileFromWorker(*form, file, &analysed);
    ASSERT_TRUE(waitForCount(*form, 1500));
    // The scan's next page is written as a new file at the same name.
    NewPrivateFile(file).Write("<a href=\"other\">\r\n");

    const auto savedList = [&](const std::string &edited) {
        std::string saved = "Sitede Bulunan Linkler\r\n";
        for (std::size_t i = 0; i < finds.size(); ++i)
            saved += (i == 2 ? edited : finds[i]) + "\r\n";
        return saved;
    };
    saveAnswer = m_dir.filePath("saved");
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(readFile(saveAnswer.toStdString()), savedList(finds[2]));

    const std::size_t pageBytes = form->links()->sharedTextBytes();
    EXPECT_TRUE(form->links()->setData(form->links()->index(3), QString("edited"), Qt::EditRole));
    EXPECT_EQ(form->links()->text(3), "edited");
    EXPECT_EQ(form->links()->text(2), finds[1]);
    EXPECT_EQ(form->links()->text(4), finds[3]);
    EXPECT_EQ(form->links()->sharedTextBytes(), pageBytes);
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(saveAnswer.toStdString()), savedList("edited"));

    EXPECT_FALSE(analysed.expired()) << "the items keep the page";
    QTest::mouseClick(form->ColorButton3, Qt::LeftButton);
    EXPECT_TRUE(analysed.expired()) << "Clear lets go of the page";
}
