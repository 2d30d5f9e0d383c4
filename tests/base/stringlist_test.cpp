#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/stringlist.h"
#include "tests/support/temporaryfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace ardvane;

namespace {

struct TextCase
{
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

const std::vector<TextCase> &textCases()
{
    using namespace std::string_literals;
    static const std::vector<TextCase> cases = {
        {"empty", "", {}},
        {"one line without end", "abc", {"abc"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf only", "a\nb\n", {"a", "b"}},
        {"cr only", "a\rb\r", {"a", "b"}},
        {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        {"mixed and last line kept", "a\r\n\nb\rc", {"a", "", "b", "c"}},
        {"nul ends the text", "a\nb\0c\nd"s, {"a", "b"}},
        {"leading nul", "\0abc"s, {}},
        {"only line ends", "\r\n\r\n", {"", ""}},
        {"tabs and high bytes kept", "\t\xe9x\n", {"\t\xe9x"}},
    };
    return cases;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

TEST(StringListTest, LoadingTextFollowsTheLineEndRules)
{
    for (const auto &c : textCases()) {
        SCOPED_TRACE(c.name);
        TStringList list;
        list.SetText(c.bytes);
        EXPECT_EQ(list.Lines(), c.lines);
        EXPECT_EQ(list.Text(), joined(c.lines));
        EXPECT_EQ(TStringList::NormalizedText(c.bytes), joined(c.lines));

        // The same lines when the list takes over the text's storage, and
        // when the text is joined in its own storage.
        TStringList adopted;
        adopted.SetText(std::string(c.bytes));
        EXPECT_EQ(adopted.Lines(), c.lines);
        EXPECT_EQ(adopted.Text(), joined(c.lines));
        std::string inPlace = c.bytes;
        TStringList::NormalizeText(inPlace);
        EXPECT_EQ(inPlace, joined(c.lines));
    }
}

namespace {

// The joined text by the loading rules, written out plainly: a line ends at
// CR LF, CR or LF; every line gets CR LF, the last one too.
std::string joinedPlainly(const std::string &bytes)
{
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += "\r\n";
            i += 2;
        } else if (c == '\r' || c == '\n') {
            text += "\r\n";
            ++i;
        } else {
            text += c;
            ++i;
        }
    }
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n')
        text += "\r\n";
    return text;
}

// Texts longer than a vector step, with line ends of every kind at and
// across the steps' edges, pairs split over two steps among them.
std::vector<std::string> longTexts()
{
    std::vector<std::string> texts;
    const char *const ends[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n", "\n\n"};
    for (std::size_t gap : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 40u}) {
        for (const char *end : ends) {
            std::string text;
            for (int line = 0; line < 5; ++line)
                text += std::string(gap, char('a' + line)) + end;
            texts.push_back(text);
            texts.push_back(text + "tail without an end");
            texts.push_back("\r\n" + text + std::string(gap, 'z'));
        }
    }
    texts.push_back(std::string(100, 'x'));
    texts.push_back(std::string(100, '<') + "\r");
    texts.push_back(std::string(64, '\n'));
    texts.push_back(std::string(64, '\r'));
    return texts;
}

} // namespace

// Joining where the text lies, as a page read from a file is: the same bytes
// as joining into a copy, and the text keeps its storage, so that a large page
// does not take twice its memory.
TEST(StringListTest, NormalizeTextJoinsInItsOwnStorageWhenThereIsRoom)
{
    std::vector<std::string> texts = longTexts();
    for (const auto &c : textCases())
        texts.push_back(c.bytes);
    for (const std::string &bytes : texts) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const std::string expected = joinedPlainly(bytes.substr(0, bytes.find('\0')));
        EXPECT_EQ(TStringList::NormalizedText(bytes), expected);

        std::string roomy = bytes;
        roomy.reserve(2 * bytes.size() + 2);
        const char *storage = roomy.data();
        TStringList::NormalizeText(roomy);
        EXPECT_EQ(roomy, expected);
        EXPECT_EQ(roomy.data(), storage) << "joined in a copy";

        // Without the room it is joined in a copy, to the same bytes.
        std::string tight = bytes;
        tight.shrink_to_fit();
        TStringList::NormalizeText(tight);
        EXPECT_EQ(tight, expected);
    }
}

// A text in its normal form is used where it lies, so the check must say
// "normal" exactly when joining would give the same bytes, wherever in a
// vector step a lone line end, a pair split over two steps or a NUL stands.
TEST(StringListTest, TheTextFormIsNormalExactlyWhenJoiningChangesNothing)
{
    using namespace std::string_literals;
    std::vector<std::string> texts = longTexts();
    for (const auto &c : textCases())
        texts.push_back(c.bytes);
    std::string normal;
    for (int line = 0; line < 6; ++line)
        normal += std::string(std::size_t(line) * 7, 'x') + "\r\n";
    texts.push_back(normal);
    for (std::size_t at = 0; at <= normal.size(); ++at) {
        for (const std::string &odd : {"\0"s, "\r"s, "\n"s, "\r\n"s, "\0\n"s, "\r\n\0x"s}) {
            std::string text = normal;
            text.insert(at, odd);
            texts.push_back(text);
        }
    }
    for (const std::string &bytes : texts) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const std::string text = bytes.substr(0, bytes.find('\0'));
        const TStringList::TextForm form = TStringList::CheckTextForm(bytes);
        EXPECT_EQ(form.length, text.size());
        EXPECT_EQ(form.normal, joinedPlainly(text) == text);
    }
}

TEST(StringListTest, IndexOutOfBoundsNamesTheIndex)
{
    TStringList list;
    list.Add("x");
    EXPECT_EQ(list.Strings(0), "x");
    for (int index : {1, -1, 7}) {
        try {
            (void)list.Strings(index);
            FAIL() << "no failure for index " << index;
        } catch (const EStringListError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index out of bounds (" + std::to_string(index) + ")");
            EXPECT_STREQ(e.ClassName(), "EStringListError");
        }
    }
}

class StringListFileTest : public ::testing::Test
{
protected:
    std::string path(const char *name) const { return m_folder.pathOf(name); }

    ardvane::testing::TemporaryFolder m_folder{"stringlist-test"};
};

// A page as it is read from a file leaves the room its joining needs: one
// line without an end, LF lines, CR lines, and lines that are CR LF already.
TEST_F(StringListFileTest, TextReadFromAFileIsJoinedWhereItWasRead)
{
    const std::string line = "<p><a href=\"/a/page\">a page</a> and some text around it</p>";
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"one line without an end", std::string(300000, '<')},
        {"lf lines",
         [&] {
             std::string page;
             while (page.size() < 300000)
                 page += line + "\n";
             return page;
         }()},
        {"cr lines without a last end",
         [&] {
             std::string page;
             while (page.size() < 300000)
                 page += line + "\r";
             return page + line;
         }()},
        {"crlf lines",
         [&] {
             std::string page;
             while (page.size() < 300000)
                 page += line + "\r\n";
             return page;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("page.html");
        {
            std::ofstream(file, std::ios::binary) << c.bytes;
        }
        TextFile opened(file, FileKinds::RegularOnly);
        ASSERT_TRUE(opened.IsOpen());
        TextFile::Text read = opened.ReadText(SIZE_MAX);
        ASSERT_EQ(read.bytes, c.bytes);
        const char *storage = read.bytes.data();
        TStringList::NormalizeText(read.bytes);
        EXPECT_EQ(read.bytes, TStringList::NormalizedText(c.bytes));
        EXPECT_EQ(read.bytes.data(), storage) << "joined in a copy";
    }
}

TEST_F(StringListFileTest, SaveThenLoadKeepsTheBytes)
{
    TStringList list;
    list.Add("first");
    list.Add("");
    list.Add("\xfe\xff");
    list.SaveToFile(path("list.txt"));
    std::ifstream in(path("list.txt"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "first\r\n\r\n\xfe\xff\r\n");

    TStringList back;
    back.LoadFromFile(path("list.txt"));
    EXPECT_EQ(back.Lines(), list.Lines());
}

TEST_F(StringListFileTest, SaveReplacesAnExistingFileAndEmptyListGivesZeroBytes)
{
    {
        std::ofstream out(path("old.txt"));
        out << "a much longer old content that must vanish";
    }
    TStringList().SaveToFile(path("old.txt"));
    EXPECT_EQ(std::filesystem::file_size(path("old.txt")), 0u);
}

TEST_F(StringListFileTest, FailuresCarryTheSystemText)
{
    TStringList list;
    try {
        list.LoadFromFile(path("missing.txt"));
        FAIL();
    } catch (const EFOpenError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + path("missing.txt") + "\". No such file or directory");
    }
    try {
        list.LoadFromFile(m_folder.path().string());
        FAIL();
    } catch (const EFOpenError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + m_folder.path().string() + "\". Is a directory");
    }
    // A folder that does not exist fails for root too.
    try {
        list.SaveToFile(path("nowhere/list.txt"));
        FAIL();
    } catch (const EFCreateError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path("nowhere/list.txt") +
                                             "\". No such file or directory");
    }
}

TEST_F(StringListFileTest, ShortWriteIsAStreamWriteError)
{
    // /dev/full accepts the open and refuses every byte, as a full disk does.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    TStringList list;
    list.Add("x");
    try {
        list.SaveToFile("/dev/full");
        FAIL();
    } catch (const EWriteError &e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

TEST(StringListTest, WriteTextHandsOverTheTextInBlocks)
{
    TStringList list;
    list.Add("");
    list.Add(std::string(3u << 20, 'x')); // longer than a block
    for (int i = 0; i < 100000; ++i)
        list.Add("line " + std::to_string(i));
    std::string written;
    int blocks = 0;
    list.WriteText([&](std::string_view block) {
        written += block;
        ++blocks;
    });
    EXPECT_EQ(written, list.Text());
    EXPECT_GT(blocks, 2);
    std::string none;
    TStringList().WriteText([&](std::string_view block) { none += block; });
    EXPECT_EQ(none, "");
}

// The lines share one store: replacing, adding and loading a line taken from
// the list itself must not read bytes that the change has already moved.
TEST(StringListTest, LinesTakenFromTheListItselfSurviveChanges)
{
    TStringList list;
    list.SetText(std::string("alpha\nbe\r\ngamma-long-line\n"));
    list.Put(0, list.Strings(1));              // shorter: stays in place
    list.Put(1, list.Strings(2));              // longer: moves to the end
    list.Add(list.Strings(2));                 // the store may grow while copying
    list.Put(2, list.Strings(2).substr(6, 4)); // a part of itself
    EXPECT_EQ(list.Lines(),
              (std::vector<std::string>{"be", "gamma-long-line", "long", "gamma-long-line"}));
    list.SetText(list.Strings(1));
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"gamma-long-line"});

    std::vector<std::string> seen;
    for (std::string_view line : list)
        seen.emplace_back(line);
    EXPECT_EQ(seen, list.Lines());
}

// Many replacements leave bytes behind that the store drops from time to
// time; the lines read the same before and after.
TEST(StringListTest, ManyReplacementsKeepEveryLine)
{
    TStringList list;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        list.Add("line " + std::to_string(i));
        expected.push_back("line " + std::to_string(i));
    }
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 200; i += 3) {
            const std::string longer(static_cast<std::size_t>(20 + round), char('a' + round % 26));
            list.Put(i, longer);
            expected[static_cast<std::size_t>(i)] = longer;
        }
    }
    EXPECT_EQ(list.Lines(), expected);
    TStringList copy;
    copy.Assign(list);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(copy.Lines(), expected);
}
