// The pointer while a scan runs: busy over the window, yet the window stays
// usable; back to normal however the run ends.

#include "qt/thread/threadrunner.h"
#include "tests/app/apptestsupport.h"
#include "tests/support/testserver.h"
#include "widgets/colorbutton.h"

#include <QLineEdit>
#include <QTest>

using namespace ardvane;
using ardvane::testing::FormFixture;

namespace {

class BusyCursorTest : public FormFixture
{
protected:
    std::unique_ptr<TForm1> makeScanningForm(FormOptions options)
    {
        auto form = makeForm(std::move(options));
        form->ThreadRunner1->SetFailureBox(
            [this, form = form.get()](const QString &, const QString &) {
                shapeInBox = form->cursor().shape();
                ++failureBoxes;
            });
        return form;
    }
    static void scan(TForm1 &form, const std::string &address)
    {
        form.Edit1->setText(QString::fromStdString(address));
        QTest::mouseClick(form.ColorButton1, Qt::LeftButton);
    }
    static bool waitIdle(TForm1 &form)
    {
        return QTest::qWaitFor([&] { return !form.ThreadRunner1->OneThreadIsRunning(); }, 15000);
    }
    // Waits with the event loop running, as the scan reads the address box
    // through the user-interface thread.
    static bool waitForRequest(const TestServer &server)
    {
        return QTest::qWaitFor([&] { return !server.requests().empty(); }, 10000);
    }

    std::optional<Qt::CursorShape> shapeInBox;
    int failureBoxes = 0;
};

} // namespace

TEST_F(BusyCursorTest, AHeldFetchShowsTheBusyPointerUntilTheRunEnds)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"x\">"}, CannedReply::Then::Hang});
    // The error box notes the pointer while it is up.
    std::optional<Qt::CursorShape> shapeInErrorBox;
    TForm1 *shown = nullptr;
    FormOptions options;
    options.fetchWaitMs = 1500;
    options.scratchFolder = m_dir.filePath("cache");
    options.errorBox = [this, &shown, &shapeInErrorBox](const QString &text) {
        shapeInErrorBox = shown->cursor().shape();
        errors << text;
    };
    auto form = std::make_unique<TForm1>(options);
    shown = form.get();

    const Qt::CursorShape editShape = form->Edit1->cursor().shape();
    scan(*form, server.url());
    ASSERT_TRUE(waitForRequest(server));
    EXPECT_TRUE(form->ThreadRunner1->OneThreadIsRunning());
    EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
    // A part with a pointer of its own keeps it (the text box its text
    // pointer); the others show the window's.
    EXPECT_EQ(editShape, Qt::IBeamCursor);
    EXPECT_EQ(form->Edit1->cursor().shape(), editShape);
    EXPECT_EQ(form->ColorButton2->cursor().shape(), Qt::BusyCursor);

    ASSERT_TRUE(waitIdle(*form));
    // The run's last word, the error box, was shown under the busy pointer;
    // after it the pointer is the ordinary one again.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(shapeInErrorBox, Qt::BusyCursor);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form->Edit1->cursor().shape(), editShape);
}

TEST_F(BusyCursorTest, EveryEndOfARunGivesTheOrdinaryPointerBack)
{
    const std::string page = "HTTP/1.0 200 OK\r\n\r\n<a href=\"one.htm\">One</a>";
    struct Row
    {
        const char *name;
        CannedReply reply;
        bool blockScratch; // the scratch folder's name is taken by a file
        int failureBoxes;
    };
    const Row rows[] = {
        {"page scanned", {{page}}, false, 0},
        {"failure box", {{page}}, true, 1},
        {"connection reset", {{"HTTP/1.0 200 OK\r\n"}, CannedReply::Then::Reset}, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        shapeInBox.reset();
        failureBoxes = 0;
        TestServer server(row.reply);
        auto form = makeScanningForm({});
        if (row.blockScratch) {
            const QString blocked = m_dir.filePath("blocked");
            ardvane::testing::writeFile(blocked.toStdString(), "a file, not a folder");
            form.reset();
            FormOptions options;
            options.scratchFolder = blocked;
            options.errorBox = [this](const QString &text) { errors << text; };
            form = std::make_unique<TForm1>(options);
            TForm1 *raw = form.get();
            form->ThreadRunner1->SetFailureBox([this, raw](const QString &, const QString &) {
                shapeInBox = raw->cursor().shape();
                ++failureBoxes;
            });
        }
        scan(*form, server.url());
        EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
        ASSERT_TRUE(waitIdle(*form));
        EXPECT_EQ(failureBoxes, row.failureBoxes);
        if (row.failureBoxes > 0) {
            EXPECT_EQ(shapeInBox, Qt::BusyCursor);
        }
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
        // A second scan shows it again.
        scan(*form, server.url());
        EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
        ASSERT_TRUE(waitIdle(*form));
    }
}
