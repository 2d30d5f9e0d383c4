// The files the program writes, under hostile conditions: the scratch file
// of a scan and the saved list. A failure must say what went wrong, must
// leave no half-written file and no temporary file behind, and must never
// touch a file that is not ours. The address's password must never reach the
// screen, the scratch file or standard error.
//
// Tests run as root in CI, and root writes through read-only modes: each case
// is built so that it fails for root too (a folder at the name, a path under
// a regular file, a file-size limit), or is skipped as root with the reason.

#include "app/linklistmodel.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/listsaver.h"
#include "core/base/stringlist.h"
#include "qt/thread/threadrunner.h"
#include "tests/app/apptestsupport.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testserver.h"
#include "widgets/colorbutton.h"

#include <QLineEdit>
#include <QTest>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ardvane;
using ardvane::testing::FileSizeLimit;
using ardvane::testing::FormFixture;
using ardvane::testing::readFile;
using ardvane::testing::writeFile;

namespace {

namespace fs = std::filesystem;

const std::string kPage = "<a href=\"one.htm\">One</a>\n<a href=\"two.htm\">Two</a>\n";

CannedReply pageReply(const std::string &body = kPage)
{
    return {
        {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}};
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// The names in a folder, sorted, to see that nothing was left behind.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` while no file may grow past `limit` bytes, and returns what it
// reported: the body's result, or the failure's kind and message.
std::string withFileSizeLimit(rlim_t limit, const std::function<std::string()> &body)
{
    const FileSizeLimit limited(limit);
    if (!limited.inForce())
        return "no file-size limit";
    try {
        return body();
    } catch (const Exception &e) {
        return std::string(e.ClassName()) + ": " + e.what();
    }
}

class ScanFiles : public FormFixture
{
protected:
    std::unique_ptr<TForm1> makeScanningForm(FormOptions options = {})
    {
        options.fetchWaitMs = 20000;
        auto form = makeForm(options);
        form->ThreadRunner1->SetFailureBox([this](const QString &title, const QString &text) {
            failureBoxes << title + "|" + text;
        });
        return form;
    }
    // Scans `address` and waits until the run has ended.
    static bool scan(TForm1 &form, const std::string &address)
    {
        form.Edit1->setText(QString::fromStdString(address));
        QTest::mouseClick(form.ColorButton1, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form.ThreadRunner1->OneThreadIsRunning(); }, 30000);
    }
    std::string cacheFolder() const { return path("cache"); }

    QStringList failureBoxes;
};

} // namespace

TEST_F(ScanFiles, ALinkPlantedAtTheScratchNameLeavesItsTargetUntouched)
{
    TestServer server(pageReply());
    auto form = makeScanningForm();
    const std::string victim = path("victim.txt");
    writeFile(victim, "someone else's file\n");
    fs::create_directories(cacheFolder());
    fs::create_symlink(victim, form->scratchFile());

    ASSERT_TRUE(scan(*form, server.url()));
    EXPECT_EQ(readFile(victim), "someone else's file\n");
    EXPECT_FALSE(fs::is_symlink(form->scratchFile()));
    EXPECT_EQ(readFile(form->scratchFile()),
              "<a href=\"one.htm\">One</a>\r\n<a href=\"two.htm\">Two</a>\r\n");
    EXPECT_EQ(form->LinkCount, 2);
    EXPECT_TRUE(failureBoxes.isEmpty()) << failureBoxes.join('\n').toStdString();
}

namespace {

// Opens the writing end of the pipe at `path` when the test has not let go of
// it within a minute: a reader blocked in open() then goes on, and the test
// fails instead of hanging.
class PipeRescue
{
public:
    explicit PipeRescue(std::string path) : m_path(std::move(path)), m_thread([this] { watch(); })
    {}
    ~PipeRescue() { release(); }
    PipeRescue(const PipeRescue &) = delete;
    PipeRescue &operator=(const PipeRescue &) = delete;

    // Ends the watch; true when a reader was blocked on the pipe.
    bool release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; }))
            return;
        // Opening without waiting succeeds only when a reader is there.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            m_rescued = true;
            ::close(fd);
        }
    }

    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_rescued = false;
    std::thread m_thread;
};

} // namespace

// The window reads the scratch file left by the last run when it starts, and
// the scan reads its own back. Something else at that name (a pipe that would
// block the start, a link to a device that never ends) counts as no file.
TEST_F(ScanFiles, APipeAtTheScratchNameNeitherBlocksTheStartNorTheScan)
{
    fs::create_directories(cacheFolder());
    const std::string scratch = path("cache/tmp.html");
    ASSERT_EQ(::mkfifo(scratch.c_str(), 0600), 0);
    PipeRescue rescue(scratch);
    auto form = makeScanningForm();
    EXPECT_FALSE(rescue.release()) << "the window's start waited on the pipe";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    TestServer server(pageReply());
    ASSERT_TRUE(scan(*form, server.url()));
    EXPECT_EQ(form->LinkCount, 2);
    EXPECT_TRUE(fs::is_regular_file(scratch));
    EXPECT_TRUE(failureBoxes.isEmpty()) << failureBoxes.join('\n').toStdString();
}

// The start analyses the scratch file without rules, so it finds nothing; a
// page of gigabytes left by the last scan is not read for that (here one too
// long to analyse at all, which a reading would have to refuse).
TEST_F(ScanFiles, AHugePageLeftByTheLastScanIsNotReadAtStart)
{
    fs::create_directories(cacheFolder());
    const std::string scratch = path("cache/tmp.html");
    writeFile(scratch, "");
    fs::resize_file(scratch, std::uintmax_t{3} << 30);
    auto form = makeScanningForm();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(form->links()->count(), 1);

    TestServer server(pageReply());
    ASSERT_TRUE(scan(*form, server.url()));
    EXPECT_EQ(form->LinkCount, 2);
    EXPECT_EQ(readFile(scratch), "<a href=\"one.htm\">One</a>\r\n<a href=\"two.htm\">Two</a>\r\n");
}

TEST_F(ScanFiles, AScratchFileThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    struct Row
    {
        const char *name;
        // Prepares the folders and returns the scratch folder to use.
        std::function<std::string()> prepare;
        const char *reason;
    };
    const Row rows[] = {
        {"a folder at the scratch file's name",
         [&] {
             fs::create_directories(path("folder/tmp.html"));
             return path("folder");
         },
         "Is a directory"},
        // The cache folder cannot be made under a regular file.
        {"a cache folder under a regular file",
         [&] {
             writeFile(path("plain"), "a file, not a folder");
             return path("plain/deeper/cache");
         },
         "Not a directory"},
    };
    TestServer server(pageReply());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        failureBoxes.clear();
        const std::string folder = row.prepare();
        const auto before = namesIn(m_dir.path().toStdString());
        FormOptions options;
        options.scratchFolder = QString::fromStdString(folder);
        options.fetchWaitMs = 20000;
        options.errorBox = [this](const QString &text) { errors << text; };
        TForm1 scanning(options);
        scanning.ThreadRunner1->SetFailureBox([this](const QString &title, const QString &text) {
            failureBoxes << title + "|" + text;
        });
        ASSERT_TRUE(scan(scanning, server.url()));
        ASSERT_EQ(failureBoxes.size(), 1);
        EXPECT_TRUE(failureBoxes[0].startsWith("Application Error|Exception EFCreateError in "))
            << failureBoxes[0].toStdString();
        EXPECT_TRUE(failureBoxes[0].endsWith(QString::fromStdString(
            ".\r\nCannot create file \"" + folder + "/tmp.html\". " + row.reason + ".\r\n")))
            << failureBoxes[0].toStdString();
        EXPECT_EQ(scanning.LinkCount, 0);
        EXPECT_EQ(namesIn(m_dir.path().toStdString()), before);
    }
    EXPECT_TRUE(fs::is_empty(path("folder/tmp.html")));
}

TEST_F(ScanFiles, AReadOnlyCacheFolderIsReported)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root creates files in a read-only folder all the same";
    TestServer server(pageReply());
    auto form = makeScanningForm();
    fs::create_directories(cacheFolder());
    fs::permissions(cacheFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_TRUE(scan(*form, server.url()));
    fs::permissions(cacheFolder(), fs::perms::owner_all);
    ASSERT_EQ(failureBoxes.size(), 1);
    EXPECT_TRUE(failureBoxes[0].endsWith(QString::fromStdString(
        ".\r\nCannot create file \"" + form->scratchFile() + "\". Permission denied.\r\n")))
        << failureBoxes[0].toStdString();
    EXPECT_TRUE(fs::is_empty(cacheFolder()));
}

// A write that stores less than asked (a full disk, here a file-size limit)
// must not leave a half-written scratch file for the next reader. The page
// goes out as the scan writes it: its lines in blocks, the first of which
// fits under the limit.
TEST_F(ScanFiles, AShortWriteLeavesNoHalfWrittenScratchFile)
{
    fs::create_directories(cacheFolder());
    const std::string scratch = path("cache/tmp.html");
    writeFile(scratch, "the last scan's page\r\n");
    TStringList page;
    for (int i = 0; i < 40000; ++i)
        page.Add(std::string(60, 'p'));
    const std::string report = withFileSizeLimit(1536 * 1024, [&] {
        NewPrivateFile file(scratch);
        page.WriteText([&file](std::string_view block) { file.Write(block); });
        return std::string("written");
    });
    EXPECT_EQ(report, "EWriteError: Stream write error");
    EXPECT_FALSE(fs::exists(scratch)) << fs::file_size(scratch) << " bytes left half-written";
}

TEST_F(ScanFiles, ThePasswordNeverShows)
{
    const std::string secret = "s3cr3t-Pa55";
    std::uint16_t closedPort;
    {
        TestServer gone({{""}});
        closedPort = gone.port();
    }
    TestServer page(pageReply("<a href=\"found.htm\">x</a>\n"));
    TestServer silent({{}, CannedReply::Then::Hang});
    struct Row
    {
        const char *name;
        std::uint16_t port;
        bool blockScratch; // the scratch file cannot be created either
    };
    const Row rows[] = {
        {"page read", page.port(), false},
        {"connection refused", closedPort, false},
        {"wait runs out", silent.port(), false},
        {"scratch file blocked", page.port(), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        failureBoxes.clear();
        FormOptions options;
        options.fetchWaitMs = 300;
        options.scratchFolder = m_dir.filePath(QString("cache-") + QString::number(row.port));
        if (row.blockScratch) {
            writeFile(path("blocked"), "x");
            options.scratchFolder = m_dir.filePath("blocked");
        }
        options.errorBox = [this](const QString &text) { errors << text; };
        TForm1 form(options);
        form.ThreadRunner1->SetFailureBox([this](const QString &title, const QString &text) {
            failureBoxes << title + "|" + text;
        });
        ::testing::internal::CaptureStderr();
        const bool ended = scan(form, "http://reader:" + secret +
                                          "@127.0.0.1:" + std::to_string(row.port) + "/page");
        const std::string standardError = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_EQ(standardError.find(secret), std::string::npos) << standardError;
        for (const QString &text : errors + failureBoxes)
            EXPECT_FALSE(text.contains(QString::fromStdString(secret))) << text.toStdString();
        EXPECT_EQ(readFile(form.scratchFile()).find(secret), std::string::npos);
        for (int i = 0; i < form.links()->count(); ++i)
            EXPECT_EQ(form.links()->text(i).find(secret), std::string::npos);
        // Each way of ending said something, so the checks above saw text.
        EXPECT_EQ(errors.size() + failureBoxes.size(),
                  row.port == page.port() && !row.blockScratch ? 0 : 1);
    }
}

namespace {

class SavedListFiles : public FormFixture
{
protected:
    static void save(const std::string &target, const std::vector<std::string> &items,
                     const std::function<void(int)> &beforeItem = {})
    {
        SaveListFile(target, int(items.size()), [&](int i) {
            if (beforeItem)
                beforeItem(i);
            return std::string_view(items[std::size_t(i)]);
        });
    }
    // Saves the window's list to `target` with the Save button and expects
    // the error box for `reason`, the old list unchanged and nothing new in
    // the folder.
    void expectFailedSave(const std::string &target, const std::string &reason)
    {
        auto form = makeForm();
        const std::string folder = fs::path(target).parent_path().string();
        const auto before = namesIn(folder);
        saveAnswer = QString::fromStdString(target);
        QTest::mouseClick(form->ColorButton2, Qt::LeftButton);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].toStdString(),
                  "Cannot create file \"" + target + "\". " + reason + ".");
        EXPECT_EQ(readFile(folder + "/list.txt"), kOldList);
        EXPECT_EQ(namesIn(folder), before);
    }
    // A folder holding the user's old list, which no failed save may change.
    std::string folderWithOldList(const char *name)
    {
        const std::string folder = path(name);
        fs::create_directories(folder);
        writeFile(folder + "/list.txt", kOldList);
        return folder;
    }

    const std::string kOldList = "the user's old list\r\nwith two lines\r\n";
};

} // namespace

// Through the window: the error box names the file and the reason, the old
// file stays byte for byte, and no temporary file is left.
TEST_F(SavedListFiles, AFolderAtTheChosenNameIsShownAndKeepsTheOldFile)
{
    const std::string folder = folderWithOldList("a");
    fs::create_directories(folder + "/chosen");
    expectFailedSave(folder + "/chosen", "Is a directory");
}

TEST_F(SavedListFiles, AReadOnlyFolderIsShownAndKeepsTheOldFile)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root writes in a read-only folder all the same";
    const std::string folder = folderWithOldList("b");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    expectFailedSave(folder + "/list.txt", "Permission denied");
}

TEST_F(SavedListFiles, AWriteCutShortByAFileSizeLimitKeepsTheOldFile)
{
    const std::string folder = folderWithOldList("limited");
    const std::string target = folder + "/list.txt";
    const std::vector<std::string> items(20000, std::string(60, 'l'));
    const std::string report = withFileSizeLimit(32 * 1024, [&] {
        save(target, items);
        return std::string("saved");
    });
    EXPECT_EQ(report, "EWriteError: Cannot write file \"" + target + "\". File too large");
    EXPECT_EQ(readFile(target), kOldList);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"list.txt"});
}

// The folder goes away while the list is being written (another program
// removes or moves it); the moment is fixed by doing it from inside the
// saver's own reading of the items.
TEST_F(SavedListFiles, AFolderThatVanishesMidSaveLeavesNoTemporaryFile)
{
    const std::vector<std::string> items(50000, std::string(40, 'v'));
    {
        SCOPED_TRACE("folder removed");
        const std::string folder = folderWithOldList("removed");
        const std::string target = folder + "/list.txt";
        EXPECT_THROW(save(target, items,
                          [&](int i) {
                              if (i == 25000)
                                  fs::remove_all(folder);
                          }),
                     EWriteError);
        EXPECT_FALSE(fs::exists(folder));
    }
    {
        SCOPED_TRACE("folder moved away");
        const std::string folder = folderWithOldList("moving");
        const std::string movedTo = path("moved");
        const std::string target = folder + "/list.txt";
        try {
            save(target, items, [&](int i) {
                if (i == 25000)
                    fs::rename(folder, movedTo);
            });
            FAIL() << "the save went on at the folder's new place";
        } catch (const EWriteError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + target + "\". No such file or directory");
        }
        EXPECT_EQ(readFile(movedTo + "/list.txt"), kOldList);
        EXPECT_EQ(namesIn(movedTo), std::vector<std::string>{"list.txt"});
    }
}
