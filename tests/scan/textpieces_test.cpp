// A page in a file read piece by piece for the key parser: whatever the size
// of the pieces and however much the reader lets go of, the text that comes
// is the one the string list makes of the whole file, and only a window of
// it is held.

#include "core/base/bytepipe.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/stringlist.h"
#include "core/parser/linkrule.h"
#include "scan/filescan.h"
#include "scan/textpieces.h"
#include "tests/support/temporaryfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ardvane;
using namespace std::string_literals;

namespace {

using Form = PieceTextSource::Form;

// A file opened for the test, closed when the object goes.
class OpenFile : public FileDescriptor
{
public:
    explicit OpenFile(const std::string &path, int flags = O_RDONLY)
        : FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC))
    {}
    int fd() const { return get(); }
};

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Keeps all that was held.
constexpr std::size_t kKeepAll = std::string::npos;

// The whole text of `source`, taken as the parser takes it: after each
// More(), the bytes held are checked against what came before, and all but
// the last `keep` bytes are released (none with kKeepAll).
std::string readAll(TextSource &source, std::size_t keep)
{
    std::string text;
    while (source.More()) {
        const std::string_view held = source.Held();
        const std::size_t first = source.First();
        // The held bytes start at or before the end of what came, and go past it.
        if (first > text.size() || first + held.size() <= text.size()) {
            ADD_FAILURE() << "held [" << first << ", " << first + held.size() << ") after "
                          << text.size() << " bytes";
            return text;
        }
        EXPECT_EQ(held.substr(0, text.size() - first), std::string_view(text).substr(first));
        text += held.substr(text.size() - first);
        if (keep != kKeepAll)
            source.Release(text.size() - std::min(keep, text.size()));
    }
    // The end stays the end, adding nothing.
    const std::size_t held = source.First() + source.Held().size();
    EXPECT_FALSE(source.More());
    EXPECT_EQ(source.First() + source.Held().size(), held);
    EXPECT_EQ(held, text.size());
    return text;
}

// A page of `lines` lines of some length, each ended by `lineEnd`.
std::string linesPage(std::size_t lines, const std::string &lineEnd)
{
    std::string page;
    for (std::size_t n = 0; n < lines; ++n)
        page += "<p><a href=\"/page/" + std::to_string(n) + "\">page " + std::to_string(n) +
                "</a> and some words after it</p>" + lineEnd;
    return page;
}

const struct JoinCase
{
    const char *name;
    std::string bytes;
    std::string text;
} kJoinCases[] = {
    {"an empty file", "", ""},
    {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"a lone LF", "a\nb\n", "a\r\nb\r\n"},
    {"a lone CR", "a\rb\r", "a\r\nb\r\n"},
    {"LF CR is two line ends", "a\n\rb\r\n", "a\r\n\r\nb\r\n"},
    {"CR CR LF is two line ends", "\r\r\n", "\r\n\r\n"},
    {"empty lines of every kind", "\n\n\r\r\r\n\r\n\n", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
    {"no line end after the last line", "a\r\nbc", "a\r\nbc\r\n"},
    {"a NUL ends the text", "a\nb\0c\nd"s, "a\r\nb\r\n"},
    {"a NUL after a line end", "a\r\n\0b"s, "a\r\n"},
    {"a NUL first", "\0abc\n"s, ""},
    {"a NUL between CR and LF", "a\r\0\n"s, "a\r\n"},
    {"a CR at the very end", "ab\r", "ab\r\n"},
    {"mixed line ends", "one\rtwo\nthree\r\nfour\n\rfive",
     "one\r\ntwo\r\nthree\r\nfour\r\n\r\nfive\r\n"},
    {"LF lines", linesPage(40, "\n"), linesPage(40, "\r\n")},
    {"CR LF lines", linesPage(40, "\r\n"), linesPage(40, "\r\n")},
    {"CR lines", linesPage(40, "\r"), linesPage(40, "\r\n")},
};

void PrintTo(const JoinCase &row, std::ostream *out)
{
    *out << row.name;
}

class JoinedFormTest : public ::testing::TestWithParam<JoinCase>
{
};

// Every piece size splits the file's bytes at every place somewhere (a CR at
// a piece's end before the LF in the next one among them), and every amount
// kept releases at every place.
TEST_P(JoinedFormTest, TextIsTheListsJoinedTextForAnyPiecesAndReleases)
{
    const JoinCase &row = GetParam();
    // The reference itself: the list's text of the whole file.
    ASSERT_EQ(TStringList::NormalizedText(row.bytes), row.text);
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    writeFile(path, row.bytes);
    for (const std::size_t piece : {1, 2, 3, 4, 5, 6, 7, 64, 4096}) {
        for (const std::size_t keep : {kKeepAll, std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE("piece " + std::to_string(piece) + ", keep " + std::to_string(keep));
            OpenFile file(path);
            PieceTextSource source(file.fd(), path, Form::Joined, piece);
            EXPECT_EQ(readAll(source, keep), row.text);
        }
    }
    OpenFile file(path);
    PieceTextSource source(file.fd(), path, Form::Joined);
    EXPECT_EQ(readAll(source, 0), row.text);
}

INSTANTIATE_TEST_SUITE_P(Files, JoinedFormTest, ::testing::ValuesIn(kJoinCases),
                         [](const ::testing::TestParamInfo<JoinCase> &param) {
                             std::string name;
                             for (const char c : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(PieceTextSourceTest, AsIsGivesTheBytesUnchanged)
{
    const std::string bytes = "a\nb\rc\r\n\0d"s + linesPage(30, "\n");
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("scratch");
    writeFile(path, bytes);
    for (const std::size_t piece : {1, 3, 7, 4096}) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        OpenFile file(path);
        PieceTextSource source(file.fd(), path, Form::AsIs, piece);
        EXPECT_EQ(readAll(source, 2), bytes);
    }
}

// The text a source of each form makes of a file's bytes.
struct FormText
{
    Form form;
    std::string text;
};

std::vector<FormText> textsOf(const std::string &bytes)
{
    return {{Form::Joined, TStringList::NormalizedText(bytes)}, {Form::AsIs, bytes}};
}

// A reader that lets go of what it has read holds a few pieces, however long
// the page; one that keeps all of it holds all of it.
TEST(PieceTextSourceTest, HoldsOnlyWhatIsNotReleased)
{
    const std::string bytes = linesPage(20000, "\n"); // above a megabyte
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    writeFile(path, bytes);
    constexpr std::size_t kPiece = 4096;
    const std::vector<FormText> rows = textsOf(bytes);
    for (const auto &row : rows) {
        {
            OpenFile file(path);
            PieceTextSource source(file.fd(), path, row.form, kPiece);
            // Compared whole: a difference of a megabyte is not worth printing.
            EXPECT_TRUE(readAll(source, 100) == row.text);
            EXPECT_LT(source.BufferBytes(), 5 * kPiece);
        }
        {
            OpenFile file(path);
            PieceTextSource source(file.fd(), path, row.form, kPiece);
            EXPECT_TRUE(readAll(source, kKeepAll) == row.text);
            EXPECT_EQ(source.First(), 0u);
            EXPECT_TRUE(source.Held() == row.text);
            EXPECT_LT(source.BufferBytes(), 2 * row.text.size() + 5 * kPiece);
        }
    }
}

// The text of `bytes` as another thread hands them over in parts of 1 to
// 97 bytes, through a pipe of `capacity` bytes, read by a source of `form`
// in pieces of 5.
std::string followWriting(const std::string &bytes, Form form, std::size_t capacity)
{
    BytePipe pipe(capacity);
    std::thread writer([&] {
        std::size_t at = 0;
        for (std::size_t part = 1; at < bytes.size(); part = part % 97 + 1) {
            const std::size_t count = std::min(part, bytes.size() - at);
            EXPECT_TRUE(pipe.Write(std::string_view(bytes).substr(at, count)));
            at += count;
        }
        pipe.Close(true);
    });
    PieceTextSource source([&pipe](char *into, std::size_t most) { return pipe.Read(into, most); },
                           form, 5);
    const std::string text = readAll(source, 3);
    writer.join();
    return text;
}

// Bytes that another thread still hands over: each part is read as it
// comes, and the text is the same as that of the whole.
TEST(PieceTextSourceTest, FollowsBytesWhileTheyAreHandedOver)
{
    const std::string bytes = "first\r"s + "\nsecond\rthird\n" + linesPage(200, "\n") + "last";
    for (const auto &row : textsOf(bytes)) {
        // A pipe smaller than the parts, and one larger than the page.
        for (const std::size_t capacity : {std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(capacity);
            EXPECT_EQ(followWriting(bytes, row.form, capacity), row.text);
        }
    }
}

// A file whose size was looked at is read no further: one that grows after
// it was looked at shows the size it had.
TEST(PieceTextSourceTest, ReadsNoFurtherThanTheSizeGiven)
{
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    writeFile(path, "one\ntwo\nthree\n");
    OpenFile file(path);
    PieceTextSource source(file.fd(), path, Form::Joined, 3);
    source.SetMostBytes(8);
    EXPECT_EQ(readAll(source, 0), "one\r\ntwo\r\n");
}

TEST(PieceTextSourceTest, AFailedReadThrowsCannotOpenFile)
{
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    writeFile(path, "a page\n");
    const struct
    {
        const char *name;
        std::string opened; // what the descriptor is
        int flags;
        const char *reason;
    } rows[] = {
        {"a folder", folder.path().string(), O_RDONLY | O_DIRECTORY, "Is a directory"},
        {"a file open only for writing", path, O_WRONLY, "Bad file descriptor"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        OpenFile file(row.opened, row.flags);
        ASSERT_GE(file.fd(), 0);
        for (const Form form : {Form::Joined, Form::AsIs}) {
            PieceTextSource source(file.fd(), "page.html", form);
            try {
                source.More();
                ADD_FAILURE() << "no failure";
            } catch (const EFOpenError &failure) {
                EXPECT_EQ(failure.Message(),
                          "Cannot open file \"" + FullPath("page.html") + "\". " + row.reason);
            }
        }
    }
}

// The rule scan of a file read in pieces against the same scan of the file
// read whole: the same finds, in the same order, whatever the rules, the
// page and the size of the pieces.

// Each find as "key|value".
TKeyFoundEvent recordInto(std::vector<std::string> &finds)
{
    return [&finds](THTMLKeyParser *, const std::string &key, std::string_view results,
                    std::string_view originalLine) {
        // The value lies inside the text the event shows.
        EXPECT_TRUE(results.empty() ||
                    (results.data() >= originalLine.data() &&
                     results.data() + results.size() <= originalLine.data() + originalLine.size()));
        finds.push_back(key + "|" + std::string(results));
    };
}

// The finds of the file read whole, as the parser reads a file it is named.
std::vector<std::string> findsReadWhole(const std::string &path, const TStringList &rules)
{
    std::vector<std::string> finds;
    THTMLKeyParser parser;
    SetUpScanParser(parser, rules, FileKinds::Any, recordInto(finds));
    parser.SetFileName(path);
    return finds;
}

// The finds of the file read in pieces of `piece` bytes.
std::vector<std::string> findsInPieces(const std::string &path, const TStringList &rules,
                                       std::size_t piece)
{
    std::vector<std::string> finds;
    THTMLKeyParser parser;
    SetUpScanParser(parser, rules, FileKinds::Any, recordInto(finds));
    OpenFile file(path);
    PieceTextSource source(file.fd(), path, Form::Joined, piece);
    parser.AnalyseStream(source);
    return finds;
}

// The finds of the scan of the file, which reads a regular file in pieces:
// the parser then shares no text of the whole page with the handler.
std::vector<std::string> findsOfScan(const std::string &path, const TStringList &rules)
{
    std::vector<std::string> finds;
    const TKeyFoundEvent record = recordInto(finds);
    ScanPageFile(path, rules, FileKinds::Any,
                 [&record](THTMLKeyParser *sender, const std::string &key, std::string_view results,
                           std::string_view originalLine) {
                     EXPECT_FALSE(sender->AnalysedText()) << "the page was read whole";
                     record(sender, key, results, originalLine);
                 });
    return finds;
}

TStringList ruleLines(std::initializer_list<const char *> lines)
{
    TStringList list;
    for (const char *line : lines)
        list.Add(line);
    return list;
}

// A page of `count` tokens drawn from those a page's finds are made of.
std::string randomPage(unsigned seed, std::size_t count)
{
    static const char *const tokens[] = {"<a href=\"", "\">",  "<A HREF=\"", "x",        "yz", "\n",
                                         "\r",         "\r\n", "<title>",    "</title>", "<",  ">"};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
    std::string page;
    for (std::size_t n = 0; n < count; ++n)
        page += tokens[pick(random)];
    return page;
}

// A page of the tables below.
struct NamedPage
{
    const char *name;
    std::string bytes;
};

TEST(ScanPageFileTest, FindsInPiecesAreThoseOfTheFileReadWhole)
{
    const struct
    {
        const char *name;
        TStringList rules;
    } ruleSets[] = {
        {"the link rule", LinkRuleLines()},
        {"links, titles and the lines from a '<' on",
         ruleLines({"link",  "<a href=\"", "\">",      "0", "0", //
                    "title", "<title>",    "</title>", "0", "0", //
                    "line",  "<",          "",         "0", "3", //
                    "after", "</title>",   "<",        "0", "2"})},
    };
    const NamedPage pages[] = {
        {"LF lines", linesPage(30, "\n")},
        {"CR LF lines", linesPage(30, "\r\n")},
        {"CR lines", linesPage(30, "\r")},
        {"starts repeated, then one end", std::string("<title>") +
                                              [] {
                                                  std::string starts;
                                                  for (int n = 0; n < 40; ++n)
                                                      starts += "<a href=\"" + std::to_string(n);
                                                  return starts;
                                              }() +
                                              "\">end</title>\n"},
        {"a link over two lines", "<A HREF=\"a\nb\">x\r<a href=\"c\r\nd\">"},
        {"a find that never ends", "<a href=\"x\n<title>y"},
        {"a NUL in the middle", linesPage(5, "\n") + "\0"s + linesPage(5, "\n")},
        {"a NUL between CR and LF", "<a href=\"a\r\0\n\">"s},
        {"random tokens", randomPage(7, 600)},
        {"other random tokens", randomPage(11, 600)},
        {"an empty page", ""},
    };
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    for (const auto &page : pages) {
        writeFile(path, page.bytes);
        for (const auto &rules : ruleSets) {
            SCOPED_TRACE(std::string(page.name) + ", " + rules.name);
            const std::vector<std::string> whole = findsReadWhole(path, rules.rules);
            EXPECT_EQ(findsOfScan(path, rules.rules), whole);
            for (std::size_t piece = 1; piece <= 7; ++piece) {
                SCOPED_TRACE("piece " + std::to_string(piece));
                EXPECT_EQ(findsInPieces(path, rules.rules, piece), whole);
            }
        }
    }
}

// Pages larger than a piece: finds that span the pieces' borders, and finds
// that stay open over most of the page, so that the buffer must grow.
TEST(ScanPageFileTest, FindsOfLargePagesAreThoseOfTheFileReadWhole)
{
    std::string nested;
    for (int n = 0; n < 30; ++n)
        nested += "<a href=\"" + std::to_string(n) + std::string(20000, 'x') + "\n";
    nested += "\">";
    const NamedPage pages[] = {
        {"LF lines", linesPage(12000, "\n")},
        {"CR lines", linesPage(12000, "\r")},
        {"starts repeated, then one end", nested},
        {"random tokens", randomPage(3, 200000)},
    };
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        writeFile(path, page.bytes);
        const std::vector<std::string> whole = findsReadWhole(path, LinkRuleLines());
        ASSERT_FALSE(whole.empty());
        // Compared whole: a difference of thousands of finds is not worth printing.
        EXPECT_TRUE(findsOfScan(path, LinkRuleLines()) == whole);
        EXPECT_TRUE(findsInPieces(path, LinkRuleLines(), 4096) == whole);
    }
}

// A file is opened as the parser opens the one it is named: the same
// failures, and a file of the wrong kind is passed over in silence.
TEST(ScanPageFileTest, AFileThatCannotBeReadFailsAsBefore)
{
    ardvane::testing::TemporaryFolder folder;
    const std::string path = folder.pathOf("page.html");
    writeFile(path, "<a href=\"x\">");
    std::vector<std::string> finds;
    const std::string link = folder.pathOf("link.html");
    std::filesystem::create_symlink(path, link);
    // Taken only at the name itself: a link there counts as no file.
    ScanPageFile(link, LinkRuleLines(), FileKinds::RegularOnly, recordInto(finds));
    EXPECT_TRUE(finds.empty());
    ScanPageFile(link, LinkRuleLines(), FileKinds::Any, recordInto(finds));
    EXPECT_EQ(finds, std::vector<std::string>{"google|x"});
    // A folder is no file.
    try {
        ScanPageFile(folder.path().string(), LinkRuleLines(), FileKinds::Any, recordInto(finds));
        ADD_FAILURE() << "no failure";
    } catch (const EFOpenError &failure) {
        EXPECT_EQ(failure.Message(),
                  "Cannot open file \"" + folder.path().string() + "\". Is a directory");
    }
    if (::geteuid() != 0) {
        // Root reads a file whatever its mode.
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        try {
            ScanPageFile(path, LinkRuleLines(), FileKinds::Any, recordInto(finds));
            ADD_FAILURE() << "no failure";
        } catch (const EFOpenError &failure) {
            EXPECT_EQ(failure.Message(),
                      "Cannot open file \"" + FullPath(path) + "\". Permission denied");
        }
    }
}

} // namespace
