/*
 * Checks that a page scanned in two parts by two threads gives what one scan of the whole page
 * gives. PageReader serves a page from memory at any offset and notes how far the calling thread
 * read, which shows whether the second part's finds were used or its bytes were read again.
 * scanInParallel() runs the scan and gathers finds and summary in a Scan, to be compared with that
 * of whole(). Through ParallelScanTuning the tests place the split inside chosen constructs and
 * set the size of the pieces. Others cover refused options, exceptions, short pages and very long
 * targets.
 */
#include "core/html/parallelscan.h"

#include "tests/html/recordedscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ardvane {
namespace {

using namespace std::string_literals; // pages with NUL bytes

using recorded::Found;
using recorded::generatedPage;
using recorded::recorder;
using recorded::Scan;

Scan whole(std::string_view page, const HtmlLinkOptions &options)
{
    Scan scan;
    const HtmlScanSummary summary = ScanHtmlLinks(page, options, recorder(scan));
    scan.links = summary.links;
    scan.baseHref = summary.baseHref;
    return scan;
}

// A page in memory read as a file is: at any offset, from any thread. Notes
// which offsets the calling thread read.
class PageReader
{
public:
    // Must be constructed on the thread that starts the scan, since that thread's id is taken here
    // as the caller's.
    explicit PageReader(std::string page) : m_page(std::move(page)) {}

    HtmlPageReader reader()
    {
        // The function holds a pointer to this object, which therefore has to outlive the scan.
        return [this](std::span<char> into, std::uint64_t offset) -> std::size_t {
            if (std::this_thread::get_id() == m_caller) {
                const std::lock_guard lock(m_mutex);
                // Notes where a read starts, not how far it reaches: a read of 4096 bytes at
                // offset 0 gives 1. It comes before the check for the page's end, so a read that
                // finds nothing there counts too.
                m_callerEnd = std::max<std::uint64_t>(m_callerEnd, offset + 1);
            } else if (m_failInSecondThread) {
                throw std::runtime_error("second thread's read failed");
            }
            // A count of 0 means the end of the page, as read() has it for a file.
            if (offset >= m_page.size())
                return 0;
            const std::size_t count = std::min(into.size(), m_page.size() - offset);
            std::copy_n(m_page.data() + offset, count, into.data());
            return count;
        };
    }

    // One past the last offset the calling thread read from.
    std::uint64_t callerEnd() const { return m_callerEnd; }
    // To be called before the scan starts, as the flag is read from the second thread without a
    // lock.
    void failInSecondThread() { m_failInSecondThread = true; }
    const std::string &page() const { return m_page; }

private:
    // Constant, so both threads can copy from it at the same time without the mutex.
    const std::string m_page;
    const std::thread::id m_caller = std::this_thread::get_id();
    std::mutex m_mutex;
    std::uint64_t m_callerEnd = 0;
    bool m_failInSecondThread = false;
};

ParallelScanResult scanInParallel(PageReader &reader, const HtmlLinkOptions &options,
                                  const ParallelScanTuning &tuning, Scan &scan)
{
    // The scan is told the page's true size here; the test of a page cut short calls it directly
    // to give another.
    ParallelScanResult result = ScanHtmlLinksInParallel(reader.reader(), reader.page().size(),
                                                        options, recorder(scan), tuning);
    scan.links = result.summary.links;
    scan.baseHref = result.summary.baseHref;
    return result;
}

// With line numbers on, the scan stays on one thread, so the tests that want a second part have to
// turn them off.
HtmlLinkOptions withoutLines(HtmlLinkSelection selection)
{
    HtmlLinkOptions options;
    options.selection = selection;
    options.lineNumbers = false;
    return options;
}

std::vector<std::pair<std::string, HtmlLinkOptions>> optionSets()
{
    return {{"default", withoutLines(HtmlLinkSelection::Default())},
            {"all tags", withoutLines(HtmlLinkSelection::All())}};
}

// A page with "^" where the second part starts (none: where the scan
// chooses), and whether the first part's scan ends there in the data state
// (so that the second part's finds are used).
struct SplitCase
{
    const char *name;
    std::string page;
    bool secondPartUsed;
};

void PrintTo(const SplitCase &row, std::ostream *out)
{
    *out << row.name;
}

class SplitPlaceTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitPlaceTest, GivesTheWholePageFinds)
{
    std::string page = GetParam().page;
    const std::size_t marker = page.find('^');
    ParallelScanTuning tuning;
    // The pages here are tiny; without this they could fall below the size from which a page is
    // split.
    tuning.minimumSize = 0;
    if (marker != std::string::npos) {
        // Once the marker is gone, the byte that followed it stands at its index. In "<a
        // href=1>^<img src=i>" the marker is at 10, and so is the "<" of the second tag
        // afterwards.
        page.erase(marker, 1);
        tuning.split = marker;
    }
    for (const auto &[optionsName, options] : optionSets()) {
        const Scan expected = whole(page, options);
        for (const std::size_t piece : {1, 3, 4096}) {
            SCOPED_TRACE(optionsName + ", pieces of " + std::to_string(piece));
            tuning.pieceSize = piece;
            // A new reader for each run, because the noted offset only grows.
            PageReader reader(page);
            Scan got;
            const ParallelScanResult result = scanInParallel(reader, options, tuning, got);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(result.pageBytes, page.size());
            EXPECT_EQ(result.secondPart.has_value(), GetParam().secondPartUsed);
            // The calling thread reads no further than the split when the
            // second part is used, and on past it when not.
            if (tuning.split && GetParam().secondPartUsed) {
                // When used, the second part is given as the offset where it starts. No read by
                // the calling thread may then start at or after the split; if the part is dropped,
                // that thread has to read on past it.
                EXPECT_EQ(result.secondPart, tuning.split);
                EXPECT_LE(reader.callerEnd(), *tuning.split);
            } else if (tuning.split) {
                EXPECT_GT(reader.callerEnd(), *tuning.split);
            }
        }
    }
}

// The second part is scanned as if it began in plain text, so its finds hold only if the first
// part really ends there. After a lone "<", or inside a tag, comment, script or title, it does
// not, and links that seem to start after the split may be no links at all. The expected flag says
// which case a row is.
INSTANTIATE_TEST_SUITE_P(
    Places, SplitPlaceTest,
    testing::Values(
        SplitCase{"Data", "<a href=1>text ^<a href=2><area href=3>", true},
        SplitCase{"DataRightAfterATag", "<a href=1>^<img src=i><a href=2>", true},
        SplitCase{"DataAfterLessThan", "<a href=1>1 <^ 2<a href=2>", false},
        SplitCase{"InsideATag", "<a href=1><a hr^ef=2><a href=3>", false},
        SplitCase{"InsideATagName", "<a href=1><a^ href=2><a href=3>", false},
        SplitCase{"QuotedValueHoldingATag", "<a href=1><a title=\"x ^<a href=no>\" href=2>", false},
        SplitCase{"Comment", "<a href=1><!-- x ^<a href=no> --><a href=2>", false},
        SplitCase{"BogusComment", "<a href=1><!DOCTYPE ^<a href=no><a href=2>", false},
        SplitCase{"Script", "<a href=1><script>x ^<a href=no></script><a href=2>", false},
        SplitCase{"EscapedScript",
                  "<script><!-- <script> </script>^<a href=no> --></script><a href=2>", false},
        SplitCase{"Style", "<a href=1><style>^<a href=no></style><a href=2>", false},
        SplitCase{"RcData", "<a href=1><title>^<a href=no>&amp;</title><a href=2>", false},
        SplitCase{"TextArea", "<textarea>x</textarea>^<a href=1><textarea></textarea>", true},
        SplitCase{"PlainText", "<a href=1><plaintext>^<a href=no>", false},
        SplitCase{"JustBeforeAnEndTag", "<a href=1><style>x^</style><a href=2>", false},
        SplitCase{"JustBeforeAnOrdinaryEndTag", "<a href=1>x^</a><a href=2>", true},
        SplitCase{"AtTheStart", "^<a href=1><base href=b><a href=2>", true},
        SplitCase{"AtTheEnd", "<a href=1><base href=b><a href=2>^", true},
        SplitCase{"BaseInBothParts", "<base href=one><a href=1>^<base href=two><a href=2>", true},
        SplitCase{"BaseInTheSecondPartOnly", "<a href=1>^<base href=two><base href=3>", true},
        SplitCase{"SrcsetsAndReferences",
                  "<img srcset=\"a 1x, b 2x\">^<img srcset=\"c&amp;d 1x,e\"><a href=\"\0x\">"s,
                  true},
        // No split point given: the scan looks for a tag from the middle on.
        SplitCase{"NoLessThanAfterTheMiddle",
                  "<a href=1><a href=2><a href=3> and then a long text without markup", false},
        SplitCase{"SecondHalfOneComment",
                  "<a href=1><a href=2><!-- <a href=no> <a href=no> <a href=no> -->", false},
        SplitCase{"TagAfterTheMiddle", "<a href=1> some text <a href=2> <a href=3>", true}),
    [](const testing::TestParamInfo<SplitCase> &row) { return std::string(row.param.name); });

TEST(ParallelScanTest, OneThreadForASmallPageOrLineNumbers)
{
    const std::string page = "<a href=1> text <a href=2> text <a href=3>";
    HtmlLinkOptions withLines;
    withLines.lineNumbers = true;
    ParallelScanTuning small;
    // One byte more than the page has, the closest limit that still keeps it on one thread.
    small.minimumSize = page.size() + 1;
    ParallelScanTuning anySize;
    anySize.minimumSize = 0;
    const struct
    {
        const char *name;
        HtmlLinkOptions options;
        ParallelScanTuning tuning;
    } cases[] = {
        {"below the minimum size", withoutLines(HtmlLinkSelection::Default()), small},
        {"line numbers", withLines, anySize},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        PageReader reader(page);
        Scan got;
        const ParallelScanResult result = scanInParallel(reader, row.options, row.tuning, got);
        EXPECT_EQ(got, whole(page, row.options));
        EXPECT_FALSE(result.secondPart);
        // The page is 42 bytes long, so this asks for a read at offset 42 or later, the one that
        // finds the end.
        EXPECT_GT(reader.callerEnd(), page.size()); // read up to its end
    }
}

TEST(ParallelScanTest, LinkTextsAreRefused)
{
    PageReader reader("<a href=1>x</a>");
    HtmlLinkOptions options = withoutLines(HtmlLinkSelection::Default());
    options.linkText = true;
    Scan got;
    EXPECT_THROW(scanInParallel(reader, options, ParallelScanTuning(), got), std::invalid_argument);
}

// A handler that throws leaves the scan with the second thread joined (a
// thread left joinable would end the program), in either part.
TEST(ParallelScanTest, AnExceptionFromTheHandlerLeaves)
{
    std::string page;
    for (int k = 0; k < 200; ++k)
        page += "<a href=" + std::to_string(k) + "> ";
    ParallelScanTuning tuning;
    tuning.minimumSize = 0;
    tuning.pieceSize = 16;
    // The page is 2490 bytes long and its middle, 1245, falls near the 105th link. Since the split
    // is looked for from the middle on, throws at 1 and 50 happen in the first part, and those at
    // 150 and 200 in the second.
    for (const int throwAt : {1, 50, 150, 200}) {
        SCOPED_TRACE(throwAt);
        PageReader reader(page);
        int calls = 0;
        const HtmlLinkHandler throwing = [&](const HtmlLink &) {
            if (++calls == throwAt)
                throw std::runtime_error("the reader went away");
        };
        EXPECT_THROW(ScanHtmlLinksInParallel(reader.reader(), page.size(),
                                             withoutLines(HtmlLinkSelection::Default()), throwing,
                                             tuning),
                     std::runtime_error);
        // No further link may be reported once the handler has thrown.
        EXPECT_EQ(calls, throwAt);
    }
}

// A read that fails in the second thread counts only when its part is used;
// else the calling thread reads those bytes itself.
TEST(ParallelScanTest, ASecondThreadsReadFailureCountsOnlyWhenItsPartIsUsed)
{
    const struct
    {
        const char *page;
        std::uint64_t split;
        bool throws;
    } cases[] = {
        {"<a href=1> <a href=2> <a href=3>", 11, true},
        {"<a href=1> <!-- <a href=2> --> <a href=3>", 16, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.page);
        PageReader reader(row.page);
        reader.failInSecondThread();
        ParallelScanTuning tuning;
        tuning.minimumSize = 0;
        tuning.split = row.split;
        const HtmlLinkOptions options = withoutLines(HtmlLinkSelection::Default());
        Scan got;
        if (row.throws) {
            EXPECT_THROW(scanInParallel(reader, options, tuning, got), std::runtime_error);
        } else {
            EXPECT_NO_THROW(scanInParallel(reader, options, tuning, got));
            EXPECT_EQ(got, whole(row.page, options));
        }
    }
}

// A page that ends before the split (a file cut short while it is read)
// gives the finds of what was read, whether it ends in data or in a tag.
TEST(ParallelScanTest, APageShorterThanItsSize)
{
    for (const std::string page :
         {"<a href=1> <a href=2> text", "<a href=1> <a href=2> <a href=3"}) {
        SCOPED_TRACE(page);
        PageReader reader(page);
        ParallelScanTuning tuning;
        tuning.minimumSize = 0;
        // The split lies beyond the real end: a page of 26 bytes is announced as 126 and split at
        // 36. The first part meets the end before it gets to the split, so there is nothing for a
        // second part to add.
        tuning.split = page.size() + 10;
        const HtmlLinkOptions options = withoutLines(HtmlLinkSelection::Default());
        Scan got;
        const ParallelScanResult result = ScanHtmlLinksInParallel(
            reader.reader(), page.size() + 100, options, recorder(got), tuning);
        got.links = result.summary.links;
        EXPECT_EQ(got, whole(page, options));
        // The bytes really read are counted, not the size announced.
        EXPECT_EQ(result.pageBytes, page.size());
        EXPECT_FALSE(result.secondPart);
    }
}

// The second part keeps its finds in blocks of a few MB: targets that fill
// several, and one longer than a block, come back whole and in order.
TEST(ParallelScanTest, TargetsOfMegabytesInTheSecondPart)
{
    std::string page = "<a href=first> ";
    const std::size_t split = page.size();
    // The letter changes from one target to the next, so neighbours that were swapped or run
    // together would show. These targets come to 3,000,000 bytes; the one after them alone has 5
    // MiB, and an empty target comes last.
    for (int k = 0; k < 3000; ++k)
        page += "<a href=\"" + std::string(1000, static_cast<char>('a' + k % 26)) + "\">";
    page += "<img srcset=\"" + std::string(5 * 1024 * 1024, 'z') + " 1x, y\"><a href=\"\">";
    const HtmlLinkOptions options = withoutLines(HtmlLinkSelection::All());
    PageReader reader(page);
    ParallelScanTuning tuning;
    tuning.minimumSize = 0;
    tuning.split = split;
    Scan got;
    const ParallelScanResult result = scanInParallel(reader, options, tuning, got);
    EXPECT_EQ(result.secondPart, split);
    EXPECT_TRUE(got == whole(page, options)); // no print of megabytes
}

TEST(ParallelScanTest, GeneratedPagesSplitAnywhere)
{
    std::mt19937 random(11);
    const HtmlLinkOptions options = withoutLines(HtmlLinkSelection::All());
    for (int n = 0; n < 30; ++n) {
        const std::string page = generatedPage(random, 40);
        SCOPED_TRACE(page);
        const Scan expected = whole(page, options);
        ParallelScanTuning tuning;
        tuning.minimumSize = 0;
        // Both ends are included: a split at 0 leaves the first part empty, one at the page's size
        // the second.
        for (std::size_t split = 0; split <= page.size(); ++split) {
            tuning.split = split;
            // The piece size goes through 1 to 7 along with the split, so 13 gives 7 and 14 gives
            // 1. This varies where the pieces end without a further loop.
            tuning.pieceSize = 1 + split % 7;
            PageReader reader(page);
            Scan got;
            scanInParallel(reader, options, tuning, got);
            EXPECT_EQ(got, expected) << "split at " << split;
            if (got != expected)
                break; // one split says enough
        }
    }
}

} // namespace
} // namespace ardvane
