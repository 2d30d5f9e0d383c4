/*
 * Checks that the link scanner gives the same finds whether a page reaches it whole, in pieces or
 * through a file descriptor. The whole-page scan is the reference: whole() records its finds and
 * summary in a Scan, streamed() does the same through the stream's Space, Commit and Finish, and
 * the two Scans are compared. expectStreamedAsWhole() repeats this over many cuts, options and
 * buffer sizes, for hand-written, stored and generated pages. Further tests pin down absolute
 * values, buffer size, misuse, handler exceptions and reads from files and pipes, since two scans
 * that agree could still share a mistake.
 */
#include "core/html/htmllinkstream.h"

#include "tests/html/recordedscan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ardvane {
namespace {

using namespace std::string_literals; // pages with NUL bytes

using recorded::Found;
using recorded::generatedPage;
using recorded::recorder;
using recorded::Scan;

// The finds reach the Scan through the handler while the scan runs; the link count and the base
// href come in the summary, once it has ended. Copying them in lets one Scan hold both.
void takeSummary(Scan &scan, const HtmlScanSummary &summary)
{
    scan.links = summary.links;
    scan.baseHref = summary.baseHref;
}

Scan whole(std::string_view page, const HtmlLinkOptions &options)
{
    Scan scan;
    takeSummary(scan, ScanHtmlLinks(page, options, recorder(scan)));
    return scan;
}

// The page given to a stream in pieces of the sizes `pieces` gives (the
// last one repeated), read into the stream's own space as a reader would.
// A buffer of one byte moves what waits in it at every piece.
Scan streamed(std::string_view page, const HtmlLinkOptions &options,
              const std::vector<std::size_t> &pieces,
              std::size_t bufferSize = HtmlLinkStream::kBufferSize)
{
    Scan scan;
    HtmlLinkStream stream(options, recorder(scan), bufferSize);
    for (std::size_t k = 0; !page.empty(); ++k) {
        // Takes size k, or the last size once the list has run out, but no more than is left of
        // the page: sizes {1, 4093} cut a page of 5000 bytes into 1, 4093 and 906. The list needs
        // at least one size when the page has bytes.
        const std::size_t size = std::min(page.size(), pieces[std::min(k, pieces.size() - 1)]);
        // Space() may offer more than was asked for, but not less. Commit() then says how many of
        // the offered bytes were filled, so it has to come after the copy.
        const std::span<char> space = stream.Space(size);
        EXPECT_GE(space.size(), size);
        std::copy_n(page.data(), size, space.data());
        stream.Commit(size);
        page.remove_prefix(size);
    }
    takeSummary(scan, stream.Finish());
    return scan;
}

// Pieces of random sizes from 1 to `largest`, the same ones in every run.
std::vector<std::size_t> randomPieces(std::size_t pageSize, std::size_t largest, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, largest);
    std::vector<std::size_t> pieces;
    // The sizes add up to at least the page's length and may pass it by up to `largest` - 1;
    // streamed() clips the last piece. An empty page gives an empty list, which streamed() allows
    // because it then takes no piece.
    for (std::size_t total = 0; total < pageSize; total += pieces.back())
        pieces.push_back(size(random));
    return pieces;
}

// The ways of cutting a page that every page below is streamed in.
std::vector<std::pair<std::string, std::vector<std::size_t>>> cuttings(std::size_t pageSize)
{
    // Twelve ways in total: seven fixed sizes, three random lists with pieces of up to 9 bytes,
    // one with up to 300, and the page in one piece. The name of each goes into the failure
    // message.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> ways;
    for (const std::size_t size : {1, 2, 3, 7, 16, 61, 4096})
        ways.emplace_back("pieces of " + std::to_string(size), std::vector<std::size_t>{size});
    for (const unsigned seed : {1u, 2u, 3u})
        ways.emplace_back("random pieces, seed " + std::to_string(seed),
                          randomPieces(pageSize, 9, seed));
    ways.emplace_back("random larger pieces", randomPieces(pageSize, 300, 4));
    // At least 1, because streamed() would never get through a page with a piece size of 0.
    ways.emplace_back("whole", std::vector<std::size_t>{std::max<std::size_t>(pageSize, 1)});
    return ways;
}

std::vector<std::pair<std::string, HtmlLinkOptions>> optionSets()
{
    HtmlLinkOptions all;
    all.selection = HtmlLinkSelection::All();
    HtmlLinkOptions noLines;
    // Line numbers are on by default, which the line test further down relies on, so the scan
    // without them has to be asked for.
    noLines.lineNumbers = false;
    return {{"default", HtmlLinkOptions()}, {"all tags", all}, {"no line numbers", noLines}};
}

// Streams `page` in every way of cutting it, and cut in two at every byte,
// with every option set and with the buffer's usual size and one of a
// byte, and compares each with the whole-page scan.
void expectStreamedAsWhole(const std::string &page)
{
    // The work grows with the square of the page's length, so pages given here should stay short.
    // A page of 100 bytes is streamed 3 * 2 * (12 + 99) = 666 times: three option sets, two buffer
    // sizes, twelve cuttings and 99 cuts in two.
    for (const auto &[optionsName, options] : optionSets()) {
        // The options change what is found, so each set needs its own reference.
        const Scan expected = whole(page, options);
        for (const std::size_t buffer : {HtmlLinkStream::kBufferSize, std::size_t{1}}) {
            const std::string how = optionsName + ", buffer " + std::to_string(buffer) + ", ";
            for (const auto &[cutName, pieces] : cuttings(page.size()))
                EXPECT_EQ(streamed(page, options, pieces, buffer), expected) << how << cutName;
            // Both pieces hold at least one byte. The second size is only an upper limit: a page
            // of 10 bytes cut at 4 is given as {4, 10} and streamed as 4 and 6.
            for (std::size_t cut = 1; cut < page.size(); ++cut) {
                const Scan got = streamed(page, options, {cut, page.size()}, buffer);
                EXPECT_EQ(got, expected) << how << "cut at " << cut;
                // Leaves just the loop over cuts; the other buffer size and option sets still run.
                if (got != expected)
                    break; // one cut says enough
            }
        }
    }
}

// The page is a std::string because a row may hold NUL bytes, at which a C string would end. The
// name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct PageCase
{
    const char *name;
    std::string page;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// PageCase. Reports then show the row's name instead of a dump of the page.
void PrintTo(const PageCase &row, std::ostream *out)
{
    *out << row.name;
}

class StreamConstructTest : public testing::TestWithParam<PageCase>
{
};

TEST_P(StreamConstructTest, GivesTheWholePageFindsForEveryCut)
{
    expectStreamedAsWhole(GetParam().page);
}

// Every kind of construct, with finds before, inside and after it, so that
// a construct misread at a cut shows as a find lost, gained or moved.
INSTANTIATE_TEST_SUITE_P(
    Constructs, StreamConstructTest,
    testing::Values(
        PageCase{"Tags",
                 R"(x<a href="one">y<A HREF='two' class=c>z<area href=three/>)"
                 R"(<a title="t"href="four"><a/href=five><img src=i srcset="s1 1x, s2 2x">)"},
        PageCase{"AttributesAndValues", "<a b=c  href =\n\"d>e\"\tx='y'><a href=u&amp;v id=z>"
                                        "<a =x href=first href=second><a href>"},
        PageCase{"References", "<a href=\"&notin;&noti&amp&#x41;&#65&#128;&copy=x\">"
                               "<a href=&lt;&gt;&NewLine;>"},
        PageCase{"EndTags", "<a href=1></a><a href=2></a href=\"<a href=no>\"></ x><a href=3>"
                            "</><a href=4></a\t><a href=5>"},
        PageCase{"Comments", "<a href=1><!-- <a href=no> --><a href=2><!--><a href=3>"
                             "<!---><a href=4><!-- -- --!><a href=5><!--x--!->y--><a href=6>"
                             "<!--<!-- --><a href=7><!----><a href=8>"},
        PageCase{"BogusComments", "<!DOCTYPE html><a href=1><? x <a href=no ><a href=2>"
                                  "<!x><a href=3></3 <a href=no><a href=4><![CDATA[<a href=no]]>"
                                  "<!><a href=5><!-x--><a href=6>"},
        PageCase{"LessThanAsText", "a<b <a href=1>1<2 < <a href=2> <3 <<a href=3><"},
        PageCase{"RawText",
                 "<style><a href=no></styl></style ><a href=1><xmp><a href=no></xmp><a href=2>"
                 "<iframe src=f><a href=no></IFRAME><a href=3><noscript></noscript x=\">\">"
                 "<a href=4><noembed></noembedx></noembed/><a href=5>"
                 "<noframes></noframes><a href=6>"},
        PageCase{"RcData", "<title><a href=no>&amp;</title><a href=1><textarea></textare"
                           "</textarea\n><a href=2><TITLE></Title><a href=3>"},
        PageCase{"Scripts", "<script src=s><a href=no></script><a href=1>"
                            "<script><!-- <script> </script> <a href=no> --></script><a href=2>"
                            "<script><!--<script>x</script>--></script><a href=3>"
                            "<script><!-- </script><a href=4>"
                            "<script><!--<SCRIPT/>--></script x><a href=5>"
                            "<script>if (a<!--b) c-->d;</script><a href=6>"
                            "<script><!--<script>--!></script>--></script><a href=7>"
                            "<script><!--<scriptx>--></script><a href=8>"
                            "<script><!---></script><a href=9>"
                            "<script><!--<script></scripts></script>-></script><a href=10>"
                            "<script></script\f><a href=11>"},
        PageCase{"ScriptThatNeverEnds", "<a href=1><script><!--<script></script><a href=no>"},
        PageCase{"UnfinishedComment", "<a href=1><!-- <a href=no>"},
        PageCase{"UnfinishedTag", "<a href=1><a href=\"2>"},
        PageCase{"UnfinishedRawText", "<a href=1><title><a href=no></titl"},
        PageCase{"PlainText", "<a href=1><plaintext></plaintext><a href=no>"},
        PageCase{"Base", "<base target=t><a href=1><BASE HREF=\" /b/ \"><base href=second>"},
        PageCase{"LineEnds", "\r\n<a href=1>\r\r\n\n<a\nhref=2>\r<a href=3>\n\r<a href=4>\r"},
        PageCase{"NulAndHighBytes", "<a href=\"a\0b\">\xFF<a\0 href=no><a href=\xC3\xA9>"s}),
    [](const testing::TestParamInfo<PageCase> &row) { return std::string(row.param.name); });

// The pages of tests/html/pages, which the reference test holds against
// html5lib.
TEST(HtmlLinkStreamTest, PagesOfTheReferenceTest)
{
    const std::filesystem::path folder = ARDVANE_HTML_TEST_PAGES;
    std::size_t pages = 0;
    for (const std::filesystem::directory_entry &entry :
         std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The braces matter: with parentheses this would declare a function and not a string.
        const std::string page{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        // A file that could not be read would give an empty page, on which both scans agree
        // without testing anything.
        ASSERT_FALSE(page.empty()) << entry.path();
        SCOPED_TRACE(entry.path().filename().string());
        expectStreamedAsWhole(page);
        ++pages;
    }
    // Keeps the test from passing on an empty or nearly empty folder.
    EXPECT_GE(pages, 10u);
}

TEST(HtmlLinkStreamTest, GeneratedPages)
{
    // One generator runs through the whole loop, so each page depends on those made before it. The
    // trace prints the page itself, as its number alone would not bring it back.
    std::mt19937 random(7);
    for (int n = 0; n < 40; ++n) {
        const std::string page = generatedPage(random, 60);
        SCOPED_TRACE(page);
        expectStreamedAsWhole(page);
    }
}

// A construct of megabytes given in small pieces: it waits in the buffer
// until it is decided, and then gives the finds of the whole page.
TEST(HtmlLinkStreamTest, LongConstructsInSmallPieces)
{
    const std::size_t n = 3'000'000;
    // Each row fills one construct with three million bytes, mostly of a character that could
    // begin or end something there, such as "-" in a comment or "<" in a script. A link before or
    // after it shows whether the scan came out at the right place.
    const std::vector<std::pair<const char *, std::string>> pages = {
        {"comment", "<a href=1><!--" + std::string(n, '-') + " <a href=no> --><a href=2>"},
        {"unfinished comment", "<a href=1><!--" + std::string(n, 'x') + "<a href=no>"},
        {"tag", "<a href=1><a title=\"" + std::string(n, '>') + "\" href=2>"},
        {"value", "<a href=\"" + std::string(n, 'v') + "\"><a href=3>"},
        {"bogus comment", "<!DOCTYPE" + std::string(n, '<') + "><a href=4>"},
        {"script",
         "<script><!--<script>" + std::string(n, '<') + "</script>--></script><a href=5>"},
        {"raw text", "<textarea>" + std::string(n, '<') + "</textarea><a href=6>"},
    };
    for (const auto &[name, page] : pages) {
        const Scan expected = whole(page, {});
        // Two scans without finds would be equal and prove nothing.
        ASSERT_FALSE(expected.finds.empty()) << name;
        EXPECT_EQ(streamed(page, {}, {4096}), expected) << name;
        // The pieces are larger than the buffer of 1000 bytes, so Space() has to offer more than
        // the stream was set up with. The first piece of 1 byte shifts the later cuts to 4094,
        // 8187 and so on.
        EXPECT_EQ(streamed(page, {}, {1, 4093}, 1000), expected) << name;
    }
    // The finds themselves, for the long value.
    const Scan value = streamed("<a href=\"" + std::string(n, 'v') + "\"><a href=3>", {}, {4096});
    ASSERT_EQ(value.finds.size(), 2u);
    EXPECT_EQ(value.finds[0].target, std::string(n, 'v'));
    // The offset is that of the tag's "<": 9 bytes of <a href=", then n of the value, then 2 of ">
    // make n + 11.
    EXPECT_EQ(value.finds[1].offset, n + 11);
}

// While nothing waits, the buffer keeps its fixed size however long the page
// is: what was read goes.
TEST(HtmlLinkStreamTest, BufferStaysSmallForALongPage)
{
    std::string piece;
    for (int k = 0; k < 100; ++k)
        piece += "<p>Some text <a href=\"/page" + std::to_string(k) + "\">link</a> more\r\n";
    std::size_t links = 0;
    HtmlLinkStream stream({}, [&](const HtmlLink &) { ++links; });
    std::size_t largestSpace = 0;
    // A piece is 4590 bytes long, which gives 4357 rounds and 435,700 links. Each piece ends in
    // plain text, so no construct is left open from one round to the next.
    const std::size_t rounds = 20'000'000 / piece.size();
    for (std::size_t k = 0; k < rounds; ++k) {
        const std::span<char> space = stream.Space(piece.size());
        // The space offered is the measure of the buffer here: it would have to grow if bytes
        // already read stayed. The limit below is 256 KiB, against a page of about 20 MB.
        largestSpace = std::max(largestSpace, space.size());
        std::copy(piece.begin(), piece.end(), space.data());
        stream.Commit(piece.size());
    }
    EXPECT_EQ(stream.Finish().links, 100 * rounds);
    EXPECT_EQ(links, 100 * rounds);
    EXPECT_LE(largestSpace, 256u * 1024);
}

TEST(HtmlLinkStreamTest, LineAndOffsetCountedInTheWholePage)
{
    // Far beyond the buffer's fixed size, with a CR LF cut between pieces.
    std::string page;
    // Each round is 17 bytes long and holds two line ends, a CR LF and a lone CR. As 4095 is no
    // multiple of 17, the cuts move through the round: the sixth, at byte 24570, falls between a
    // CR and its LF.
    for (int k = 0; k < 20000; ++k)
        page += "line\r\n<!-- c -->\r";
    page += "\n<a href=end>";
    const Scan scan = streamed(page, {}, {4095}, 1000);
    ASSERT_EQ(scan.finds.size(), 1u);
    EXPECT_EQ(scan.finds[0].line, 40001u);
    EXPECT_EQ(scan.finds[0].offset, page.size() - 12);
}

TEST(HtmlLinkStreamTest, FeedCopiesAsCommitDoes)
{
    const std::string page = "<base href=b><a href=1><!-- <a href=no> --><a href=2>";
    Scan fed;
    HtmlLinkStream stream({}, recorder(fed));
    // The first 20 bytes end after "<a href", inside a tag. The substring is a temporary that is
    // gone after this statement, so the tag can be completed later only from the stream's own
    // copy. The empty piece in between must change nothing.
    stream.Feed(page.substr(0, 20));
    stream.Feed("");
    stream.Feed(page.substr(20));
    takeSummary(fed, stream.Finish());
    EXPECT_EQ(fed, whole(page, {}));
    EXPECT_EQ(fed.baseHref, "b");
}

TEST(HtmlLinkStreamTest, Misuse)
{
    HtmlLinkOptions texts;
    texts.linkText = true;
    EXPECT_THROW(HtmlLinkStream(texts, [](const HtmlLink &) {}), std::invalid_argument);

    HtmlLinkStream stream({}, [](const HtmlLink &) {});
    // More than 10 bytes may be offered, so the first count that is too large follows from the
    // actual size. The refused Commit() leaves the stream usable, as the calls after it show.
    const std::size_t offered = stream.Space(10).size();
    EXPECT_THROW(stream.Commit(offered + 1), std::invalid_argument);
    stream.Commit(0);
    stream.Finish();
    // Finish() ends the stream's use: neither more bytes nor a second Finish() is accepted.
    EXPECT_THROW(stream.Feed("x"), std::logic_error);
    EXPECT_THROW(stream.Finish(), std::logic_error);
}

TEST(HtmlLinkStreamTest, AnExceptionFromTheHandlerLeavesThroughTheCall)
{
    int calls = 0;
    HtmlLinkStream stream({}, [&](const HtmlLink &) {
        if (++calls == 2)
            throw std::runtime_error("enough");
    });
    // The second tag is still open here, so its link is reported only when the next piece closes
    // it. The handler throws at that point, inside Feed(), and the third link is not reported.
    stream.Feed("<a href=1><a href=");
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(stream.Feed("2><a href=3>"), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

// A folder of its own for the test's files, removed at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp() writes the folder's name over the six X in place, so it needs a string of its
        // own that can be changed. If it fails, the constructor throws and the destructor does not
        // run, so nothing is removed.
        std::string pattern = (std::filesystem::temp_directory_path() / "htmlstream.XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_path = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// About 1.4 MB with 30000 links. The "<" in each script must not be taken for a tag, and the
// comment left open at the end makes the scan deal with input that stops inside a construct.
std::string longPage()
{
    std::string page;
    for (int k = 0; k < 30000; ++k)
        page += "<p>x <a href=\"/" + std::to_string(k) + "\">t</a><script>a<b</script>\n";
    return page + "<!-- end";
}

TEST(HtmlLinkStreamTest, ReadsAFile)
{
    const TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "page.html";
    const std::string page = longPage();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << page;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Scan scan;
    takeSummary(scan, ScanHtmlLinksFrom(fd, {}, recorder(scan)));
    ::close(fd);
    EXPECT_EQ(scan.finds.size(), 30000u);
    EXPECT_EQ(scan, whole(page, {}));
}

TEST(HtmlLinkStreamTest, ReadsAPipeInWhatPiecesComeThrough)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string page = longPage();
    // A pipe holds far less than this page, so writing it from the reading thread would block for
    // good. The writer closes its end when done; without that the scan would wait for more and
    // never see the end.
    std::thread writer([&] {
        std::mt19937 random(5);
        std::uniform_int_distribution<std::size_t> size(1, 5000);
        for (std::size_t at = 0; at < page.size();) {
            // write() may take fewer bytes than it was given, so the position moves by what it
            // returned.
            const ssize_t wrote =
                ::write(ends[1], page.data() + at, std::min(size(random), page.size() - at));
            if (wrote <= 0)
                break;
            at += static_cast<std::size_t>(wrote);
        }
        ::close(ends[1]);
    });
    Scan scan;
    takeSummary(scan, ScanHtmlLinksFrom(ends[0], {}, recorder(scan)));
    // The writer uses the page and the pipe by reference, so it must have ended before either
    // goes.
    writer.join();
    ::close(ends[0]);
    EXPECT_EQ(scan, whole(page, {}));
}

TEST(HtmlLinkStreamTest, AFailedReadThrowsItsError)
{
    const TemporaryFolder folder;
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // dependable read error. The try block is there because the error code is checked, not just
    // the exception's type.
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        ScanHtmlLinksFrom(fd, {}, [](const HtmlLink &) {});
        ADD_FAILURE() << "no failure";
    } catch (const std::system_error &failure) {
        EXPECT_EQ(failure.code().value(), EISDIR);
    }
    ::close(fd);
}

} // namespace
} // namespace ardvane
