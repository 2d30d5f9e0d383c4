// The whole job: type an address, press the scan button, links fill the list.

#include "app/linklistmodel.h"
#include "qt/thread/threadrunner.h"
#include "tests/app/apptestsupport.h"
#include "tests/support/testserver.h"
#include "widgets/colorbutton.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace ardvane;
using ardvane::testing::FormFixture;
using ardvane::testing::readFile;

namespace {

// The three links cover a lower-case tag, an upper-case one on the same line and an absolute
// address. Lines end in a bare LF and the last one has no line end at all, so the CR LF seen later
// in the scratch file must have been added by the program.
const std::string kPage = "<html><body>\n"
                          "<a href=\"one.htm\">One</a> <A HREF=\"two.htm\">Two</A>\n"
                          "<p>text</p><a href=\"https://example.test/three\">3</a>\n"
                          "</body></html>";

// The reply carries no Content-Length, so under HTTP/1.0 the body runs until the connection
// closes.
CannedReply pageReply(const std::string &status, const std::string &body)
{
    return {{"HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n\r\n" + body}};
}

// Copies every row, the heading at index 0 included. A list with three links therefore gives four
// items, while the form's own count says 3.
std::vector<std::string> itemsOf(const TForm1 &form)
{
    std::vector<std::string> items;
    for (int i = 0; i < form.links()->count(); ++i)
        items.emplace_back(form.links()->text(i));
    return items;
}

class ScanTest : public FormFixture
{
protected:
    // The default wait of 90 s is longer than the 15 s of waitIdle(), so a fetch that hangs by
    // mistake fails the test instead of passing as a timeout. The failure box is replaced by a
    // recorder that captures the fixture, so the form must not outlive it.
    std::unique_ptr<TForm1> makeScanningForm(int waitMs = 90000)
    {
        FormOptions options;
        options.fetchWaitMs = waitMs;
        auto form = makeForm(options);
        form->ThreadRunner1->SetFailureBox([this](const QString &title, const QString &text) {
            failureBoxes << title + "|" + text;
        });
        return form;
    }
    // Types the address over the box's text, as a person would, and presses
    // the scan button.
    void scan(TForm1 &form, const std::string &address)
    {
        QTest::mouseClick(form.Edit1, Qt::LeftButton);
        // Without the selection the typed keys would be inserted into the text already in the box.
        form.Edit1->selectAll();
        QTest::keyClicks(form.Edit1, QString::fromStdString(address));
        // A failed ASSERT leaves only this helper: the button is not pressed, but the calling test
        // goes on.
        ASSERT_EQ(form.Edit1->text().toStdString(), address);
        QTest::mouseClick(form.ColorButton1, Qt::LeftButton);
    }
    // Waits with the event loop running, as the scan reads the address box
    // through the user-interface thread.
    static bool waitForRequest(const TestServer &server)
    {
        return QTest::qWaitFor([&] { return !server.requests().empty(); }, 10000);
    }
    // Gives true at once when no thread is running, so it only means something after scan() has
    // started one.
    static bool waitIdle(TForm1 &form)
    {
        return QTest::qWaitFor([&] { return !form.ThreadRunner1->OneThreadIsRunning(); }, 15000);
    }

    QStringList failureBoxes;
};

} // namespace

TEST_F(ScanTest, ScanListsThePagesLinksAndSaveWritesThem)
{
    TestServer server(pageReply("200 OK", kPage));
    auto form = makeScanningForm();
    // The query and the fragment are both typed to show what becomes of them: the request expected
    // below carries the two unchanged.
    scan(*form, server.url("/index.html?x=1#top"));
    ASSERT_TRUE(waitIdle(*form));
    EXPECT_EQ(itemsOf(*form), (std::vector<std::string>{"Sitede Bulunan Linkler", "one.htm",
                                                        "two.htm", "https://example.test/three"}));
    EXPECT_EQ(form->Label3->text(), "3");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Must stop the test on a mismatch, since the next check indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /index.html?x=1#top HTTP/1.0\r\n"
                                    "Host: 127.0.0.1:" +
                                        std::to_string(server.port()) +
                                        "\r\n"
                                        "User-Agent: Mozilla/4.0 (compatible; Ardvane)\r\n\r\n");
    // The scratch copy has CR LF after every line of the page.
    EXPECT_EQ(readFile(form->scratchFile()),
              "<html><body>\r\n<a href=\"one.htm\">One</a> <A HREF=\"two.htm\">Two</A>\r\n"
              "<p>text</p><a href=\"https://example.test/three\">3</a>\r\n</body></html>\r\n");
    // Mode 0600: the page's copy can be read by its owner alone.
    EXPECT_EQ(std::filesystem::status(form->scratchFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Set before the click, as the saved list is read back from this path. The heading is saved
    // along with the links.
    saveAnswer = m_dir.filePath("links.txt");
    QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
    EXPECT_EQ(readFile(saveAnswer.toStdString()),
              "Sitede Bulunan Linkler\r\none.htm\r\ntwo.htm\r\nhttps://example.test/three\r\n");
}

TEST_F(ScanTest, ErrorPagesAreScannedAndASecondScanCountsOn)
{
    TestServer server(pageReply("404 Not Found", "<a href=\"home.htm\">home</a>"));
    auto form = makeScanningForm();
    scan(*form, server.url());
    ASSERT_TRUE(waitIdle(*form));
    // Started only once the first run is idle, because a click during a run is ignored. The second
    // run appends to the list: the heading stays single, the same link appears twice and the count
    // goes from 1 to 2.
    scan(*form, server.url());
    ASSERT_TRUE(waitIdle(*form));
    EXPECT_EQ(itemsOf(*form),
              (std::vector<std::string>{"Sitede Bulunan Linkler", "home.htm", "home.htm"}));
    EXPECT_EQ(form->Label3->text(), "2");
}

TEST_F(ScanTest, AClickWhileAScanRunsStartsNothing)
{
    // The server sends one complete link and then keeps the connection open, so the run stays busy
    // until its 2 s wait is over. Both extra clicks must fall within that time.
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"x\">"}, CannedReply::Then::Hang});
    auto form = makeScanningForm(/*waitMs=*/2000);
    scan(*form, server.url());
    // One click comes straight after the start and another once the request has arrived, so an
    // early and a later stage of the run are both tried.
    QTest::mouseClick(form->ColorButton1, Qt::LeftButton);
    ASSERT_TRUE(waitForRequest(server));
    QTest::mouseClick(form->ColorButton1, Qt::LeftButton);
    EXPECT_EQ(form->ThreadRunner1->ThreadCount(), 1);
    ASSERT_TRUE(waitIdle(*form));
    EXPECT_EQ(server.requests().size(), 1u);
    // The run broke off when the wait ran out: said so, nothing listed.
    ASSERT_EQ(errors.size(), 1);
    // The wait is set as 2000 ms and reported in seconds, hence "2 s".
    EXPECT_EQ(errors[0], QString::fromStdString("Cannot fetch \"" + server.url() +
                                                "\". timed out after 2 s."));
    // The link had already been received, yet a run that breaks off does not count it.
    EXPECT_EQ(form->LinkCount, 0);
}

// The page is analysed while it arrives, but its links are shown only once
// it has come: a page whose links have all arrived while its end has not
// shows none meanwhile, and none once its fetch has failed.
TEST_F(ScanTest, LinksAreShownOnlyOnceThePageHasCome)
{
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "<a href=\"" + std::to_string(i) + "\">\n";
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n", body}, CannedReply::Then::Hang});
    auto form = makeScanningForm(/*waitMs=*/1000);
    scan(*form, server.url());
    ASSERT_TRUE(waitForRequest(server));
    // Long past the hand-over's delay, and the links have come.
    QTest::qWait(400);
    EXPECT_TRUE(form->ThreadRunner1->OneThreadIsRunning());
    EXPECT_EQ(form->LinkCount, 0);
    EXPECT_EQ(form->links()->count(), 1);
    ASSERT_TRUE(waitIdle(*form));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith("timed out after 1 s.")) << errors[0].toStdString();
    EXPECT_EQ(form->LinkCount, 0);
    EXPECT_EQ(form->Label3->text(), "0");
    EXPECT_EQ(itemsOf(*form), std::vector<std::string>{"Sitede Bulunan Linkler"});
}

// A page of megabytes, analysed while it arrives, lists every link in order,
// and the list holds the page once, as the scratch file has it, however many
// pieces it came in.
TEST_F(ScanTest, ALargePageIsListedWholeAndHeldOnce)
{
    constexpr int kLinks = 100000;
    std::string body;
    for (int i = 0; i < kLinks; ++i)
        body += "<p>" + std::to_string(i) + "</p><a href=\"/p/" + std::to_string(i) + "\">\n";
    TestServer server(pageReply("200 OK", body));
    auto form = makeScanningForm();
    scan(*form, server.url());
    ASSERT_TRUE(waitIdle(*form));
    ASSERT_EQ(form->LinkCount, kLinks);
    EXPECT_EQ(form->Label3->text(), QString::number(kLinks));
    const LinkListModel &links = *form->links();
    ASSERT_EQ(links.count(), kLinks + 1);
    for (const int i : {0, 1, kLinks / 2, kLinks - 1})
        EXPECT_EQ(links.text(i + 1), "/p/" + std::to_string(i));
    EXPECT_EQ(links.sharedTextBytes(), readFile(form->scratchFile()).size());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ScanTest, AFailedFetchIsReportedWithoutThePassword)
{
    std::uint16_t closedPort;
    {
        // Lends a port number and gives it up at the end of the block, so that the connection to
        // it fails.
        TestServer gone({{""}});
        closedPort = gone.port();
    }
    auto form = makeScanningForm();
    const std::string where = "127.0.0.1:" + std::to_string(closedPort) + "/page";
    scan(*form, "http://reader:s3cret@" + where);
    ASSERT_TRUE(waitIdle(*form));
    ASSERT_EQ(errors.size(), 1);
    // Only the start of the message is fixed, as the reason after it comes from the failed
    // connection. The user name stays readable and the password becomes four asterisks.
    EXPECT_TRUE(errors[0].startsWith(
        QString::fromStdString("Cannot fetch \"http://reader:****@" + where + "\". ")))
        << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains("s3cret"));
    EXPECT_TRUE(errors[0].endsWith('.'));
    // The run went on as usual: an empty scratch file, nothing found.
    EXPECT_EQ(readFile(form->scratchFile()), "");
    EXPECT_EQ(form->LinkCount, 0);
    // A failed fetch is reported through the error box; the failure box is for an exception that
    // ends the run, as in the next test.
    EXPECT_TRUE(failureBoxes.isEmpty());
}

TEST_F(ScanTest, AScratchFileThatCannotBeCreatedShowsTheFailureBox)
{
    TestServer server(pageReply("200 OK", kPage));
    // The scratch folder's name is taken by a regular file, which stops root too.
    FormOptions options;
    const QString blocked = m_dir.filePath("blocked");
    ardvane::testing::writeFile(blocked.toStdString(), "a file, not a folder");
    options.scratchFolder = blocked;
    // This form is built directly, not through makeScanningForm(), so both recorders have to be
    // attached here.
    options.errorBox = [this](const QString &text) { errors << text; };
    TForm1 form(options);
    form.ThreadRunner1->SetFailureBox(
        [this](const QString &title, const QString &text) { failureBoxes << title + "|" + text; });
    scan(form, server.url());
    ASSERT_TRUE(waitIdle(form));
    ASSERT_EQ(failureBoxes.size(), 1);
    const QString box = failureBoxes[0];
    // The start and the end are checked separately because the address between them depends on the
    // source line that raised the failure.
    EXPECT_TRUE(box.startsWith("Application Error|Exception EFCreateError in module app_test at "))
        << box.toStdString();
    EXPECT_TRUE(
        box.endsWith(".\r\nCannot create file \"" + blocked + "/tmp.html\". Not a directory.\r\n"))
        << box.toStdString();
    EXPECT_EQ(form.LinkCount, 0);
    // The scan button works again.
    EXPECT_FALSE(form.ThreadRunner1->OneThreadIsRunning());
}

TEST_F(ScanTest, ClosingTheWindowDuringAHungFetchEndsPromptly)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n"}, CannedReply::Then::Hang});
    auto form = makeScanningForm();
    scan(*form, server.url());
    // Makes sure the fetch is really under way; otherwise the window could close before there was
    // anything to interrupt.
    ASSERT_TRUE(waitForRequest(server));
    QElapsedTimer closing;
    closing.start();
    form.reset();
    // The fetch would wait 90 s for data; the stop request ends it at once.
    EXPECT_LT(closing.elapsed(), 10000);
    // A fetch stopped by closing the window is not reported as an error.
    EXPECT_TRUE(errors.isEmpty());
}
