// One scan, as the window and ardvane-scan run it: a page from a loopback
// server or a file, its finds in text order, the scratch file it leaves, and
// the sentence that tells a failed fetch.

#include "core/base/exceptions.h"
#include "scan/failuresentence.h"
#include "scan/runscan.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testserver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ardvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Short enough that a test that goes wrong ends soon, long enough that a
// loaded machine never reaches it in a test that goes right.
constexpr int kTestWaitMs = 20000;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

CannedReply pageReply(const std::string &status, const std::string &body)
{
    return {{"HTTP/1.0 " + status + "\r\n\r\n" + body}};
}

TStringList linesOf(std::initializer_list<const char *> lines)
{
    TStringList list;
    for (const char *line : lines)
        list.Add(line);
    return list;
}

struct Find
{
    std::string key;
    std::string found;
    bool operator==(const Find &) const = default;
};

void PrintTo(const Find &find, std::ostream *out)
{
    *out << find.key << ":" << ::testing::PrintToString(find.found);
}

// A scan whose finds are recorded, with a scratch file in a folder of its own.
// Each test runs with the fetched page held whole and read in pieces.
class RunScanTest : public ::testing::TestWithParam<TextHeld>
{
protected:
    ScanRequest addressRequest(const std::string &address)
    {
        ScanRequest request;
        request.page = address;
        request.scratch.path = scratchPath();
        request.fetch.waitMs = kTestWaitMs;
        request.textHeld = GetParam();
        return request;
    }
    // A page read in pieces is analysed while it arrives: a fetch that fails
    // part-way has reported the finds of the part that came.
    bool inPieces() const { return GetParam() == TextHeld::InPieces; }
    // A page held whole while it arrives is analysed as it comes, and its
    // finds count only once the scan has said so (onFindsSettled).
    bool wholeWhileArriving() const { return GetParam() == TextHeld::WholeWhileArriving; }
    // Runs the scan as its callers do: the finds the handler records in
    // `finds` are dropped again when the scan says they are not the page's.
    // The scan says so once, before it returns, but in pieces, where it
    // never says.
    ScanOutcome runScan(ScanRequest request, const TKeyFoundEvent &onFind)
    {
        const std::size_t before = finds.size();
        std::mutex mutex;
        std::vector<bool> words;
        request.onFindsSettled = [&, told = request.onFindsSettled](bool keep) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                words.push_back(keep);
            }
            if (told)
                told(keep);
        };
        struct Settle
        {
            RunScanTest &test;
            std::size_t before;
            const std::vector<bool> &words;
            ~Settle()
            {
                if (!words.empty() && !words.front())
                    test.finds.resize(before);
            }
        } const settle{*this, before, words};
        const ScanOutcome outcome = RunScan(request, onFind);
        if (inPieces())
            EXPECT_TRUE(words.empty());
        else
            EXPECT_EQ(words.size(), 1u) << "the scan must say once whether its finds count";
        return outcome;
    }
    // No find, or, in pieces, finds of the part of a page of "x" links.
    void expectNoFindsOfAFailedPage() const
    {
        if (!inPieces()) {
            EXPECT_TRUE(finds.empty());
            return;
        }
        for (const Find &find : finds)
            ASSERT_EQ(find, (Find{"google", "x"}));
    }
    ScanOutcome scan(const ScanRequest &request)
    {
        if (request.source == ScanSource::File)
            return RunScan(request, record());
        return runScan(request, record());
    }
    TKeyFoundEvent record()
    {
        return [this](THTMLKeyParser *sender, const std::string &key, std::string_view found,
                      std::string_view) {
            EXPECT_NE(sender, nullptr);
            EXPECT_EQ(std::this_thread::get_id(), m_thread) << "a find on another thread";
            finds.push_back({key, std::string(found)});
        };
    }
    std::string scratchPath() const { return m_dir.filePath("tmp.html").toStdString(); }
    std::string path(const char *name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    std::vector<Find> finds;

private:
    std::thread::id m_thread = std::this_thread::get_id();
};

std::vector<Find> links(std::initializer_list<const char *> found)
{
    std::vector<Find> finds;
    for (const char *text : found)
        finds.push_back({"google", text});
    return finds;
}

TEST_P(RunScanTest, AnAddressIsFetchedKeptAsCrLfLinesAndScannedInTextOrder)
{
    TestServer server(
        pageReply("404 Not Found", "<a href=\"b.htm\">\n<A HREF=\"a.htm\">x\0<a href=\"lost\">"s));
    ScanRequest request = addressRequest(server.url("/p?q=1"));
    // The scratch file's folders do not exist yet.
    request.scratch.path = path("cache/deeper/tmp.html");
    request.scratch.makeFolders = true;
    const ScanOutcome outcome = scan(request);

    EXPECT_TRUE(outcome.PageCame()) << FailureSentence(outcome);
    EXPECT_EQ(outcome.statusCode, 404);
    EXPECT_EQ(outcome.page, server.url("/p?q=1"));
    EXPECT_EQ(FailureSentence(outcome), "");
    // Text order, not the order of the alphabet; the NUL byte ends the page.
    EXPECT_EQ(finds, links({"b.htm", "a.htm"}));
    EXPECT_EQ(readFile(request.scratch.path), "<a href=\"b.htm\">\r\n<A HREF=\"a.htm\">x\r\n");
    EXPECT_EQ(fs::status(request.scratch.path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(path("cache/deeper")).permissions(), fs::perms::owner_all);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /p?q=1 HTTP/1.0\r\n", 0), 0u);
}

// A scan that follows redirections analyses the page at the chain's end and
// names the address it came from; one that does not analyses the
// redirection's own body, and its outcome tells where it points.
TEST_P(RunScanTest, TheOutcomeNamesTheAddressThePageCameFrom)
{
    TestServer last(pageReply("200 OK", "<a href=\"final\">\n"));
    TestServer first({{"HTTP/1.0 302 Found\r\nLocation: " + last.url("/end") +
                       "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<a href=\"moved\">\n"}});
    const struct
    {
        int followRedirects;
        std::string address;
        int statusCode;
        std::optional<std::string> location;
        std::optional<std::string> contentType;
        std::vector<Find> finds;
    } rows[] = {
        {3, last.url("/end"), 200, std::nullopt, std::nullopt, links({"final"})},
        {0, first.url("/start"), 302, last.url("/end"), "text/html; charset=utf-8",
         links({"moved"})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.followRedirects);
        finds.clear();
        ScanRequest request = addressRequest(first.url("/start"));
        request.fetch.followRedirects = row.followRedirects;
        const ScanOutcome outcome = scan(request);
        EXPECT_TRUE(outcome.PageCame()) << FailureSentence(outcome);
        EXPECT_EQ(outcome.page, first.url("/start"));
        EXPECT_EQ(outcome.address, row.address);
        EXPECT_EQ(outcome.statusCode, row.statusCode);
        EXPECT_EQ(outcome.location, row.location);
        EXPECT_EQ(outcome.contentType, row.contentType);
        EXPECT_EQ(finds, row.finds);
    }
}

// Finds of several rules come in the order of their places in the text.
TEST_P(RunScanTest, FindsOfSeveralRulesComeInTextOrder)
{
    const std::string page = path("page.html");
    writeFile(page, "<img src=\"1.png\"><a href=\"2.htm\"><IMG SRC=\"3.png\">\n<a href=\"4.htm\">");
    ScanRequest request;
    request.source = ScanSource::File;
    request.page = page;
    request.rules = LinkRuleLines();
    for (const char *line : {"image", "<img src=\"", "\">", "0", "0"})
        request.rules.Add(line);
    const ScanOutcome outcome = scan(request);
    EXPECT_TRUE(outcome.PageCame());
    EXPECT_EQ(outcome.statusCode, -1);
    EXPECT_EQ(
        finds,
        (std::vector<Find>{
            {"image", "1.png"}, {"google", "2.htm"}, {"image", "3.png"}, {"google", "4.htm"}}));
}

// The link rule by default.
TEST_P(RunScanTest, TheLinkRuleIsTheDefault)
{
    EXPECT_EQ(ScanRequest().rules.Lines(), LinkRuleLines().Lines());
}

TEST_P(RunScanTest, AFileThatTheRequestNamesMustBeThere)
{
    const std::string missing = path("missing.html");
    const std::string folder = m_dir.path().toStdString();
    const struct
    {
        std::string page;
        std::string message;
    } rows[] = {
        {missing, "Cannot open file \"" + missing + "\". No such file or directory"},
        {folder, "Cannot open file \"" + folder + "\". Is a directory"},
    };
    for (const auto &row : rows) {
        ScanRequest request;
        request.source = ScanSource::File;
        request.page = row.page;
        try {
            scan(request);
            ADD_FAILURE() << "no failure for " << row.page;
        } catch (const EFOpenError &error) {
            EXPECT_EQ(error.Message(), row.message);
        }
    }
}

// The scratch file is the program's own and is read only as a regular file;
// a file that the user names may be a link to one.
TEST_P(RunScanTest, TheFileKindsDecideWhetherALinkIsRead)
{
    const std::string page = path("page.html");
    writeFile(page, "<a href=\"linked\">");
    const std::string link = path("link.html");
    fs::create_symlink(page, link);
    for (const FileKinds kinds : {FileKinds::RegularOnly, FileKinds::Any}) {
        finds.clear();
        ScanRequest request;
        request.source = ScanSource::File;
        request.page = link;
        request.fileKinds = kinds;
        scan(request);
        EXPECT_EQ(finds, kinds == FileKinds::Any ? links({"linked"}) : links({}));
    }
}

// The scanner makes its private temporary file before the fetch; the scan
// writes the page through it and reads it back by its name.
TEST_P(RunScanTest, AScratchFileCreatedByTheCallerIsWrittenThroughAndRead)
{
    TestServer server(pageReply("200 OK", "one\n<a href=\"two\">"));
    NewPrivateFile created(NewPrivateFile::UniqueName(), path("scan-XXXXXX"));
    ScanRequest request = addressRequest(server.url());
    request.scratch.path.clear();
    request.scratch.created = &created;
    const ScanOutcome outcome = scan(request);
    EXPECT_TRUE(outcome.PageCame()) << FailureSentence(outcome);
    EXPECT_EQ(finds, links({"two"}));
    EXPECT_EQ(readFile(created.Path()), "one\r\n<a href=\"two\">\r\n");
    EXPECT_FALSE(fs::exists(scratchPath()));
}

// The window goes on after a failed fetch (an empty scratch file, nothing
// found); the scanner stops, and a page it keeps stays as it was.
TEST_P(RunScanTest, AFailedFetchLeavesTheScratchFileAsAsked)
{
    std::string address;
    {
        TestServer gone({{""}});
        address = gone.url();
    } // nothing listens there any more
    const struct
    {
        const char *name;
        AfterFailedFetch after;
        std::string scratch;
    } rows[] = {
        {"scan nothing", AfterFailedFetch::ScanNothing, ""},
        {"stop", AfterFailedFetch::Stop, "<a href=\"old\">"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(scratchPath(), "<a href=\"old\">");
        ScanRequest request = addressRequest(address);
        request.afterFailedFetch = row.after;
        const ScanOutcome outcome = scan(request);
        EXPECT_FALSE(outcome.PageCame());
        EXPECT_EQ(outcome.failure.kind, FetchFailure::Refused);
        EXPECT_EQ(finds, links({}));
        EXPECT_EQ(readFile(scratchPath()), row.scratch);
    }
}

// The files in the test's folder, each with its bytes.
std::map<std::string, std::string> folderFiles(const QTemporaryDir &dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.path().toStdString()))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

std::uintmax_t folderBytes(const QTemporaryDir &dir)
{
    std::uintmax_t bytes = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.path().toStdString()))
        bytes += entry.file_size();
    return bytes;
}

// The page goes to disk while it arrives: megabytes of it are in the folder
// before the last byte has come (the file is written behind the receiving,
// so the test waits for them, within the test's limit). A page that then stops
// short is not kept: the window's scratch file is left empty, a page the
// scanner keeps stays as it was with nothing left beside it, and a file the
// caller made is left empty.
TEST_P(RunScanTest, ThePageIsWrittenAsItArrivesAndDroppedWhenCutShort)
{
    std::string body;
    while (body.size() < (std::size_t{3} << 20))
        body += "<a href=\"x\">\n";
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n", body}, CannedReply::Then::Hang});
    const std::string old = "<a href=\"old\">";
    const struct
    {
        const char *name;
        AfterFailedFetch after;
        bool created;
        // The folder afterwards ("own" is the caller's file, used or not).
        std::map<std::string, std::string> files;
    } rows[] = {
        {"scan nothing", AfterFailedFetch::ScanNothing, false, {{"tmp.html", ""}, {"own", ""}}},
        {"stop", AfterFailedFetch::Stop, false, {{"tmp.html", old}, {"own", ""}}},
        {"stop, the caller's file", AfterFailedFetch::Stop, true, {{"tmp.html", old}, {"own", ""}}},
        {"scan nothing, the caller's file",
         AfterFailedFetch::ScanNothing,
         true,
         {{"tmp.html", old}, {"own", ""}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(path("own"));
        writeFile(scratchPath(), old);
        NewPrivateFile created(path("own"));
        ScanRequest request = addressRequest(server.url());
        request.afterFailedFetch = row.after;
        if (row.created) {
            request.scratch.path.clear();
            request.scratch.created = &created;
        }
        std::stop_source stop;
        request.fetch.stop = stop.get_token();
        std::uintmax_t onDisk = 0;
        request.fetch.onProgress = [&](const FetchProgress &progress) {
            if (progress.received < static_cast<std::int64_t>(body.size()) || stop.stop_requested())
                return;
            const auto limit =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestWaitMs);
            while ((onDisk = folderBytes(m_dir)) < (std::uintmax_t{2} << 20) &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stop.request_stop();
        };
        const ScanOutcome outcome = scan(request);
        EXPECT_EQ(outcome.failure.kind, FetchFailure::Stopped);
        EXPECT_GE(onDisk, std::uintmax_t{2} << 20) << "the page was held until its end";
        EXPECT_EQ(folderFiles(m_dir), row.files);
        expectNoFindsOfAFailedPage();
        finds.clear();
    }
}

// A fetched page is analysed as the text written to the scratch file, kept
// in memory rather than read back: for every shape of line ends, a NUL, a
// page without a last line end and one of several megabytes, the text the
// handlers see is exactly the file's bytes, and the finds are those of the
// file read back by its name.
TEST_P(RunScanTest, TheAnalysedTextIsTheScratchFilesBytes)
{
    std::string large;
    for (int i = 0; large.size() < (std::size_t{3} << 20); ++i)
        large += "<a href=\"" + std::to_string(i) + "\">\n" + (i % 3 ? "\r" : "");
    const struct
    {
        const char *name;
        CannedReply reply;
    } rows[] = {
        {"CR LF lines", pageReply("200 OK", "<a href=\"1\">\r\nb\r\n")},
        {"LF lines", pageReply("200 OK", "<a href=\"1\">\nb\n<a href=\"2\">\n")},
        {"lone CRs", pageReply("200 OK", "<a href=\"1\">\rb\r")},
        {"LF CR", pageReply("200 OK", "a\n\r<a href=\"1\">\r\n\n")},
        {"a NUL", pageReply("200 OK", "<a href=\"1\">\r\nx\0<a href=\"2\">\r\n"s)},
        {"no last line end", pageReply("200 OK", "<a href=\"1\">tail")},
        {"a CR LF split between pieces",
         {{"HTTP/1.0 200 OK\r\n\r\n<a href=\"1\">\r", "\n<a href=\"2\">"}}},
        {"several megabytes", pageReply("200 OK", large)},
        {"empty", pageReply("200 OK", "")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server(row.reply);
        // The texts the finds came with, told apart by where they lie and,
        // for a text that grows while it is analysed, by their length.
        std::vector<SharedText> texts;
        // When the finds are said to count, the scratch file holds the page.
        ScanRequest request = addressRequest(server.url());
        std::optional<std::string> keptFile;
        request.onFindsSettled = [&](bool keep) {
            if (keep)
                keptFile = readFile(scratchPath());
        };
        const ScanOutcome outcome =
            runScan(request, [&](THTMLKeyParser *sender, const std::string &key,
                                 std::string_view found, std::string_view text) {
                EXPECT_TRUE(found.empty() ||
                            (found.data() >= text.data() &&
                             found.data() + found.size() <= text.data() + text.size()));
                finds.push_back({key, std::string(found)});
                // Read in pieces, the text is the part held, and not shared.
                if (inPieces()) {
                    EXPECT_FALSE(sender->AnalysedText());
                    return;
                }
                const SharedText &shared = sender->AnalysedText();
                EXPECT_EQ(shared.View().data(), text.data());
                EXPECT_EQ(shared.size, text.size());
                if (texts.empty() || texts.back().data != shared.data ||
                    texts.back().size != shared.size)
                    texts.push_back(shared);
            });
        EXPECT_TRUE(outcome.PageCame()) << FailureSentence(outcome);
        const std::string written = readFile(scratchPath());
        if (!inPieces()) {
            EXPECT_EQ(keptFile, written);
        }
        const std::vector<Find> fetched = std::exchange(finds, {});
        ScanRequest reread;
        reread.source = ScanSource::File;
        reread.page = scratchPath();
        scan(reread);
        EXPECT_EQ(fetched, finds);
        if (written.empty() || inPieces()) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(finds.empty(), written.empty());
        } else if (wholeWhileArriving()) {
            // The text as far as it had come: all of one start, each a longer
            // stretch of the scratch file's bytes than the one before.
            ASSERT_FALSE(texts.empty());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i].data, texts[0].data);
                EXPECT_TRUE(i == 0 || texts[i].size > texts[i - 1].size);
                EXPECT_EQ(texts[i].View(), std::string_view(written).substr(0, texts[i].size));
            }
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].View(), written);
            EXPECT_FALSE(finds.empty());
        }
        finds.clear();
    }
}

// A scratch file that cannot take the whole page (a full disk, here a
// file-size limit) fails the scan with the class library's write failure,
// before anything is found, and leaves no half-written file: the window's
// scratch file is gone, a page the scanner keeps stays as it was.
TEST_P(RunScanTest, AShortWriteFailsTheScanAndLeavesNoHalfWrittenPage)
{
    std::string body;
    while (body.size() < (std::size_t{3} << 20))
        body += "<a href=\"x\">\n";
    TestServer server(pageReply("200 OK", body));
    const std::string old = "<a href=\"old\">";
    const struct
    {
        const char *name;
        AfterFailedFetch after;
        std::map<std::string, std::string> files;
    } rows[] = {
        {"scan nothing", AfterFailedFetch::ScanNothing, {}},
        {"stop", AfterFailedFetch::Stop, {{"tmp.html", old}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(scratchPath(), old);
        ScanRequest request = addressRequest(server.url());
        request.afterFailedFetch = row.after;
        std::string report = "no failure";
        {
            const testing::FileSizeLimit limit(std::size_t{1} << 20);
            if (!limit.inForce())
                GTEST_SKIP() << "no file-size limit";
            try {
                scan(request);
            } catch (const Exception &error) {
                report = std::string(error.ClassName()) + ": " + error.what();
            }
        }
        EXPECT_EQ(report, "EWriteError: Stream write error");
        expectNoFindsOfAFailedPage();
        finds.clear();
        EXPECT_EQ(folderFiles(m_dir), row.files);
    }
}

// The scanner's kept page is replaced by a page that came, in place: nothing
// is left beside it, and it is still this user's alone.
TEST_P(RunScanTest, APageThatCameReplacesTheKeptOne)
{
    TestServer server(pageReply("200 OK", "one\r<a href=\"new\">"));
    writeFile(scratchPath(), "<a href=\"old\">");
    fs::permissions(scratchPath(), fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
    ScanRequest request = addressRequest(server.url());
    request.afterFailedFetch = AfterFailedFetch::Stop;
    const ScanOutcome outcome = scan(request);
    EXPECT_TRUE(outcome.PageCame()) << FailureSentence(outcome);
    EXPECT_EQ(finds, links({"new"}));
    EXPECT_EQ(folderFiles(m_dir),
              (std::map<std::string, std::string>{{"tmp.html", "one\r\n<a href=\"new\">\r\n"}}));
    EXPECT_EQ(fs::status(scratchPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A kept page that cannot be written beside is told by its own name.
TEST_P(RunScanTest, AKeptPageInAFolderThatIsNotThereIsToldByItsName)
{
    TestServer server(pageReply("200 OK", "<a href=\"x\">"));
    ScanRequest request = addressRequest(server.url());
    request.scratch.path = path("missing/kept.html");
    request.afterFailedFetch = AfterFailedFetch::Stop;
    try {
        scan(request);
        ADD_FAILURE() << "no failure";
    } catch (const EFCreateError &error) {
        EXPECT_EQ(error.Message(),
                  "Cannot create file \"" + request.scratch.path + "\". No such file or directory");
    }
    EXPECT_FALSE(fs::exists(path("missing")));
}

// Rules that are no rules fail before anything is fetched.
TEST_P(RunScanTest, BrokenRulesFailBeforeTheFetch)
{
    TestServer server(pageReply("200 OK", "<a href=\"x\">"));
    ScanRequest request = addressRequest(server.url());
    request.rules = linesOf({"a", "[", "]", "0", "0", "b", "{"});
    EXPECT_THROW(scan(request), EStringListError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(scratchPath()));
}

// A scratch file that cannot be created is a failure of the class library's
// kind, for the thread component's failure box.
TEST_P(RunScanTest, AScratchFileThatCannotBeCreatedThrows)
{
    TestServer server(pageReply("200 OK", "<a href=\"x\">"));
    const std::string blocked = path("blocked");
    writeFile(blocked, "a file, not a folder");
    ScanRequest request = addressRequest(server.url());
    request.scratch.path = blocked + "/tmp.html";
    request.scratch.makeFolders = true;
    try {
        scan(request);
        ADD_FAILURE() << "no failure";
    } catch (const EFCreateError &error) {
        EXPECT_EQ(error.Message(),
                  "Cannot create file \"" + blocked + "/tmp.html\". Not a directory");
    }
    EXPECT_EQ(finds, links({}));
}

// Real failed fetches, each told in the sentence the user has always read.
TEST_P(RunScanTest, FailedFetchesAreToldAsBefore)
{
    std::string refused;
    {
        TestServer gone({{""}});
        refused = gone.url();
    }
    TestServer silent({{}, CannedReply::Then::Hang});
    TestServer shortBody({{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"}});
    TestServer endless(
        {{"HTTP/1.0 200 OK\r\n\r\n", std::string(4096, 'x')}, CannedReply::Then::Hang});
    const std::string port = std::to_string(silent.port());
    const struct
    {
        std::string address;
        std::string sentence;
        int waitMs = kTestWaitMs;
        std::int64_t maxBodyBytes = kMaxBodyBytes;
    } rows[] = {
        {refused, "Cannot fetch \"" + refused + "\". Connection refused"},
        {"http://al:pw@127.0.0.1:" + port + "/",
         "Cannot fetch \"http://al:****@127.0.0.1:" + port + "/\". timed out after 300 ms", 300},
        {shortBody.url(),
         "Cannot fetch \"" + shortBody.url() + "\". connection closed after 3 of 10 body bytes"},
        {endless.url(), "Cannot fetch \"" + endless.url() + "\". page larger than 1000 bytes",
         kTestWaitMs, 1000},
        {"http://127.0.0.1:http/",
         "Cannot fetch \"http://127.0.0.1:http/\". invalid port \"http\""},
        {"http://al:s3/cr3t@127.0.0.1:1/",
         "Cannot fetch \"http://al:****@127.0.0.1:1/\". invalid port"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        ScanRequest request = addressRequest(row.address);
        request.fetch.waitMs = row.waitMs;
        request.fetch.limits.maxBodyBytes = row.maxBodyBytes;
        EXPECT_EQ(FailureSentence(scan(request)), row.sentence);
    }
}

// Read in pieces, or held whole while it arrives, a page's finds come while
// it still arrives: here the server sends a link, a few megabytes more (held
// whole, the analysis follows the page a megabyte at a time), and then
// nothing more, and the scan is stopped from the first find. Held whole, the
// page is analysed only once it has come, so the scan waits until it is
// stopped from outside. Only read in pieces does the find count: a page held
// whole that never came has none.
TEST_P(RunScanTest, AFindComesWhileThePageStillArrives)
{
    const std::string body = "<a href=\"first\">\n" + std::string(std::size_t{3} << 20, 'x');
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n", body}, CannedReply::Then::Hang});
    ScanRequest request = addressRequest(server.url());
    std::stop_source stop;
    request.fetch.stop = stop.get_token();
    // Held whole, the stop comes once the page's bytes have arrived.
    const bool whole = GetParam() == TextHeld::Whole;
    request.fetch.onProgress = [&](const FetchProgress &progress) {
        if (whole && progress.received >= static_cast<std::int64_t>(body.size()))
            stop.request_stop();
    };
    int reported = 0;
    const ScanOutcome outcome = runScan(request, [&](THTMLKeyParser *, const std::string &key,
                                                     std::string_view found, std::string_view) {
        ++reported;
        finds.push_back({key, std::string(found)});
        stop.request_stop();
    });
    EXPECT_EQ(outcome.failure.kind, FetchFailure::Stopped);
    EXPECT_EQ(reported, whole ? 0 : 1);
    EXPECT_EQ(finds, inPieces() ? links({"first"}) : links({}));
}

// A page cut short: held whole, none of its finds counts; read in pieces,
// every find of the part that came is reported, even when the fetch has
// failed long before the analysis has read that far (the first find waits
// for that here).
TEST_P(RunScanTest, APageCutShortHasTheFindsOfThePartThatCameOrNone)
{
    std::string body;
    std::size_t links = 0;
    for (; body.size() < (std::size_t{3} << 20); ++links)
        body += "<a href=\"x\">\n";
    TestServer server(
        {{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n",
          body}});
    const ScanOutcome outcome =
        runScan(addressRequest(server.url()), [&](THTMLKeyParser *, const std::string &key,
                                                  std::string_view found, std::string_view) {
            if (finds.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            finds.push_back({key, std::string(found)});
        });
    EXPECT_EQ(outcome.failure.kind, FetchFailure::ClosedEarly);
    EXPECT_EQ(finds.size(), inPieces() ? links : 0u);
    expectNoFindsOfAFailedPage();
}

// A handler that fails ends the scan at once, the fetch of a page that is
// still arriving with it, and its failure comes through.
TEST_P(RunScanTest, AFailingHandlerEndsTheScanAndItsFetch)
{
    std::string body;
    while (body.size() < (std::size_t{1} << 20))
        body += "<a href=\"x\">\n";
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n", body}, CannedReply::Then::Hang});
    ScanRequest request = addressRequest(server.url());
    std::stop_source stop;
    request.fetch.stop = stop.get_token();
    // Held whole, the page is analysed once its fetch has ended.
    request.fetch.onProgress = [&](const FetchProgress &progress) {
        if (!inPieces() && progress.received >= static_cast<std::int64_t>(body.size()))
            stop.request_stop();
    };
    request.afterFailedFetch = AfterFailedFetch::Stop;
    writeFile(scratchPath(), "<a href=\"old\">");
    const auto started = std::chrono::steady_clock::now();
    try {
        runScan(request, [](THTMLKeyParser *, const std::string &, std::string_view,
                            std::string_view) { throw EWriteError("the reader went away"); });
        if (inPieces())
            ADD_FAILURE() << "no failure";
    } catch (const EWriteError &error) {
        EXPECT_TRUE(inPieces());
        EXPECT_EQ(error.Message(), "the reader went away");
    }
    // Well before the wait for data runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(kTestWaitMs / 2));
    // A page that never came whole does not replace the kept one.
    EXPECT_EQ(folderFiles(m_dir),
              (std::map<std::string, std::string>{{"tmp.html", "<a href=\"old\">"}}));
}

// A handler that fails on a page that came ends the scan with its failure;
// the finds before it count, and the page stays kept.
TEST_P(RunScanTest, AFailingHandlerOnAPageThatCameEndsTheScanWithItsFailure)
{
    TestServer server(pageReply("200 OK", "<a href=\"1\">\n<a href=\"2\">\n<a href=\"3\">\n"));
    std::string report = "no failure";
    try {
        runScan(addressRequest(server.url()), [this](THTMLKeyParser *, const std::string &key,
                                                     std::string_view found, std::string_view) {
            if (found == "2")
                throw EWriteError("the reader went away");
            finds.push_back({key, std::string(found)});
        });
    } catch (const EWriteError &error) {
        report = error.Message();
    }
    EXPECT_EQ(report, "the reader went away");
    EXPECT_EQ(finds, links({"1"}));
    EXPECT_EQ(readFile(scratchPath()), "<a href=\"1\">\r\n<a href=\"2\">\r\n<a href=\"3\">\r\n");
}

INSTANTIATE_TEST_SUITE_P(Held, RunScanTest,
                         ::testing::Values(TextHeld::Whole, TextHeld::InPieces,
                                           TextHeld::WholeWhileArriving),
                         [](const ::testing::TestParamInfo<TextHeld> &held) {
                             switch (held.param) {
                             case TextHeld::Whole:
                                 return "Whole";
                             case TextHeld::InPieces:
                                 return "InPieces";
                             case TextHeld::WholeWhileArriving:
                                 return "WholeWhileArriving";
                             }
                             return "";
                         });

// Every kind of failure in words, as the window's box and the scanner show
// it (the box adds the full stop).
TEST(FailureSentence, EachKindInTheWordsTheUserReads)
{
    const auto closed = [](ReplyPart part, std::int64_t received = 0, std::int64_t expected = 0) {
        return FetchError{.kind = FetchFailure::ClosedEarly,
                          .closedIn = part,
                          .received = received,
                          .expected = expected};
    };
    const struct
    {
        FetchError failure;
        std::string reason;
    } rows[] = {
        {{.kind = FetchFailure::InvalidAddress, .port = "x1"}, "invalid port \"x1\""},
        {{.kind = FetchFailure::InvalidAddress}, "invalid port"},
        {{.kind = FetchFailure::HostNotFound, .systemText = "Host not found"}, "Host not found"},
        {{.kind = FetchFailure::Refused, .systemText = "Connection refused"}, "Connection refused"},
        // Socket texts lose the blanks and full stops at their ends.
        {{.kind = FetchFailure::Network, .systemText = " Network unreachable. \n"},
         "Network unreachable"},
        {{.kind = FetchFailure::Network, .systemText = " . "}, "unknown network error"},
        {{.kind = FetchFailure::Tls, .systemText = "The certificate has expired"},
         "The certificate has expired"},
        {{.kind = FetchFailure::TimedOut, .systemText = "Connection timed out"},
         "Connection timed out"},
        {{.kind = FetchFailure::TimedOut, .waitMs = kReplyWaitMs}, "timed out after 90 s"},
        {{.kind = FetchFailure::TimedOut, .waitMs = 250}, "timed out after 250 ms"},
        {{.kind = FetchFailure::TimedOut}, "timed out"},
        {closed(ReplyPart::Nothing), "connection closed without a reply"},
        {closed(ReplyPart::Head), "connection closed before the reply head ended"},
        {closed(ReplyPart::Body, 3, 10), "connection closed after 3 of 10 body bytes"},
        {closed(ReplyPart::ChunkSize), "connection closed before the last chunk"},
        {closed(ReplyPart::Chunk), "connection closed inside a chunk"},
        {{.kind = FetchFailure::HeadTooLong, .limit = kMaxHeadBytes}, "reply head too long"},
        {{.kind = FetchFailure::PageTooLong, .limit = kMaxBodyBytes}, "page larger than 2 GiB"},
        {{.kind = FetchFailure::PageTooLong, .limit = std::int64_t{1} << 20},
         "page larger than 1 MiB"},
        {{.kind = FetchFailure::PageTooLong, .limit = 1000}, "page larger than 1000 bytes"},
        {{.kind = FetchFailure::FramingTooLong, .limit = kMaxChunkFramingBytes},
         "chunk framing too long"},
        {{.kind = FetchFailure::Stopped}, "stopped"},
        {{.kind = FetchFailure::RedirectLoop, .target = "http://example.test/a"},
         "redirected in a loop back to \"http://example.test/a\""},
        {{.kind = FetchFailure::TooManyRedirects, .limit = 10}, "more than 10 redirections"},
        {{.kind = FetchFailure::TooManyRedirects, .limit = 1}, "more than 1 redirection"},
        {{.kind = FetchFailure::RedirectNotHttp, .target = "ftp://me:pw@files.test/"},
         "redirected to \"ftp://me:****@files.test/\", which is no http or https address"},
    };
    for (const auto &row : rows) {
        ScanOutcome outcome;
        outcome.page = "http://me:secret@example.test/page";
        outcome.failure = row.failure;
        EXPECT_EQ(FailureSentence(outcome),
                  "Cannot fetch \"http://me:****@example.test/page\". " + row.reason);
    }
    ScanOutcome fetched;
    fetched.page = "http://example.test/";
    EXPECT_EQ(FailureSentence(fetched), "");
}

} // namespace
} // namespace ardvane
