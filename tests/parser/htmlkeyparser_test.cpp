#include "core/parser/htmlkeyparser.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "core/parser/linkrule.h"
#include "tests/support/temporaryfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ardvane {

void PrintTo(const TTagInfo &t, std::ostream *os)
{
    *os << "{" << t.StartPos << ", " << t.EndPos << ", " << t.ValueStart << ", " << t.ValueEnd
        << ", " << t.RuleIndex << "}";
}

namespace {

const char *const kAnchorLine = R"(<a href="one.htm">One</a> <A HREF="two.htm">Two</A>)";

TStringList linesOf(std::initializer_list<std::string> lines)
{
    TStringList list;
    for (const std::string &line : lines)
        list.Add(line);
    return list;
}

std::vector<TTagInfo> recordsOf(const THTMLKeyParser &parser)
{
    return {parser.TagInfos().begin(), parser.TagInfos().end()};
}

struct Event
{
    std::string key;
    std::string results;
    std::string originalLine;
};

// A parser whose handlers record every event (copies of the views).
class ParserTest : public ::testing::Test
{
protected:
    ParserTest()
    {
        m_parser.SetOnKeyFound([this](THTMLKeyParser *sender, const std::string &key,
                                      std::string_view results, std::string_view originalLine) {
            EXPECT_EQ(sender, &m_parser);
            m_events.push_back({key, std::string(results), std::string(originalLine)});
        });
    }

    std::string writeFile(const std::string &name, std::string_view bytes)
    {
        const std::string path = (m_directory / name).string();
        WriteNewFile(path, bytes);
        return path;
    }
    // A symbolic link `name` in the test's folder that leads to `target`.
    std::string linkTo(const std::string &name, const std::string &target)
    {
        const std::string path = (m_directory / name).string();
        std::filesystem::create_symlink(target, path);
        return path;
    }
    // A pipe `name` in the test's folder, with no writer.
    std::string pipeAt(const std::string &name)
    {
        const std::string path = (m_directory / name).string();
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    }

    std::vector<std::string> results() const
    {
        std::vector<std::string> out;
        for (const Event &event : m_events)
            out.push_back(event.results);
        return out;
    }

    THTMLKeyParser m_parser;
    std::vector<Event> m_events;
    testing::TemporaryFolder m_folder{"parser-test"};
    const std::filesystem::path &m_directory = m_folder.path();
};

TEST_F(ParserTest, AnchorLineFromFileGivesBothLinksWithTheirRecords)
{
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(LinkRuleLines());
    m_parser.SetFileName(writeFile("page.html", kAnchorLine));

    const std::string text = std::string(kAnchorLine) + "\r\n";
    ASSERT_EQ(text.size(), 53u);
    EXPECT_EQ(recordsOf(m_parser),
              (std::vector<TTagInfo>{{1, 19, 10, 17, 0}, {27, 45, 36, 43, 0}}));
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].key, "google");
    EXPECT_EQ(m_events[0].results, "one.htm");
    EXPECT_EQ(m_events[1].key, "google");
    EXPECT_EQ(m_events[1].results, "two.htm");
    EXPECT_EQ(m_events[0].originalLine, text);
    EXPECT_EQ(m_events[1].originalLine, text);
}

TEST_F(ParserTest, TagRuleReportsValueAndAttributes)
{
    std::vector<std::vector<std::string>> attributes;
    std::vector<TTagInfo> records;
    m_parser.SetOnKeyFoundEx([&](THTMLKeyParser *, const std::string &key, std::string_view found,
                                 std::string_view, const TTagInfo &tagInfo,
                                 const TStringList &list) {
        EXPECT_EQ(key, "cell");
        EXPECT_EQ(found, "v");
        records.push_back(tagInfo);
        attributes.push_back(list.Lines());
    });
    m_parser.SetParser(linesOf({"cell", "<td>", "</td>", "0", "0"}));
    m_parser.AnalyseText("<tr><TD class=\"x y\" id=7>v</td></tr>\r\n");

    EXPECT_EQ(results(), (std::vector<std::string>{"v"}));
    EXPECT_EQ(records, (std::vector<TTagInfo>{{5, 32, 26, 27, 0}}));
    EXPECT_EQ(attributes, (std::vector<std::vector<std::string>>{{R"(class="x y")", "id=7"}}));
}

TEST_F(ParserTest, TagRuleMatchesLongerTagNamesAndValueStartsAfterTheFirstBracket)
{
    m_parser.SetParser(linesOf({"cell", "<td>", "#", "0", "0"}));
    m_parser.AnalyseText("<tdx>a#<td\r\nb=1>c#");
    EXPECT_EQ(results(), (std::vector<std::string>{"a", "c"}));
}

struct ValueModeCase
{
    const char *name;
    std::string startText;
    std::string endText;
    int valueMode;
    std::string text;
    std::vector<std::string> results;
};

void PrintTo(const ValueModeCase &row, std::ostream *os)
{
    *os << row.name;
}

class ValueModeTest : public ParserTest, public ::testing::WithParamInterface<ValueModeCase>
{
};

TEST_P(ValueModeTest, ReportsTheStretchOfTheMode)
{
    const ValueModeCase &row = GetParam();
    m_parser.SetParser(
        linesOf({"k", row.startText, row.endText, "0", std::to_string(row.valueMode)}));
    m_parser.AnalyseText(row.text);
    EXPECT_EQ(results(), row.results);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueModeTest,
    ::testing::Values(
        ValueModeCase{"Mode0BetweenStartAndEnd", "[", "]", 0, "x[ab]y[c]\r\n", {"ab", "c"}},
        ValueModeCase{"Mode0EndTextOnLaterLine", "[", "]", 0, "[a\r\nb]\r\n", {"a\r\nb"}},
        ValueModeCase{"Mode0NoEndText", "[", "]", 0, "x[ab\r\n", {""}},
        ValueModeCase{"Mode0EmptyEndText", "[", "", 0, "x[ab\r\n", {""}},
        ValueModeCase{"Mode0EndTextEndsTheStartText",
                      R"(href=")",
                      R"(")",
                      0,
                      R"(href="a" HREF="b")",
                      {"", ""}},
        ValueModeCase{"Mode1AllTextBefore", "[", "]", 1, "ab[c]d[e]\r\n", {"ab", "ab[c]d"}},
        ValueModeCase{
            "Mode2ToTheEndLessTheLastCharacter", "[", "]", 2, "a[b]c\r\nd\r\n", {"b]c\r\nd\r"}},
        ValueModeCase{
            "Mode3RestOfTheLineWithItsCR", "[", "]", 3, "a[b]c\r\nd[e\r\n", {"[b]c\r", "[e\r"}},
        ValueModeCase{"Mode3NoLineFeed", "[", "]", 3, "a[b]c", {""}},
        ValueModeCase{"TagRuleMode0", "<b>", "</b>", 0, "<B x=1>bold</b>\r\n", {"bold"}},
        ValueModeCase{"TagRuleMode0NoClosingBracket", "<b>", "</b", 0, "ab<b x</b", {"ab<b x"}},
        ValueModeCase{"TagRuleMode2", "<b>", "", 2, "<b>xy\r\n", {"xy\r"}},
        ValueModeCase{"UndefinedModeReportsNothing", "[", "]", 7, "[a]\r\n", {""}}),
    [](const ::testing::TestParamInfo<ValueModeCase> &row) { return std::string(row.param.name); });

TEST_F(ParserTest, EmptyStartTextNeverMatches)
{
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(linesOf({"", "", "", "0", "0"}));
    m_parser.AnalyseText("abc\r\n");
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(m_parser.TagInfos().Empty());
}

TEST_F(ParserTest, StartTextWithoutEndTextIsStillReported)
{
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(LinkRuleLines());
    m_parser.AnalyseText(R"(<a href="x.htm"> <a href="y.htm)");
    EXPECT_EQ(results(), (std::vector<std::string>{"x.htm", ""}));
    // The second find's end text is not found: its position counts as 0.
    EXPECT_EQ(m_parser.TagInfos().Items(1).EndPos, 2);
}

// A parser keeps the records of its latest analysis unless told otherwise.
TEST_F(ParserTest, SelfOverlappingStartTextResumesAfterThePreviousMatch)
{
    m_parser.SetParser(linesOf({"k", "aa", "", "0", "1"}));
    m_parser.AnalyseText("aaaa");
    ASSERT_EQ(m_parser.TagInfos().Count(), 2);
    EXPECT_EQ(m_parser.TagInfos().Items(0).StartPos, 1);
    EXPECT_EQ(m_parser.TagInfos().Items(1).StartPos, 3);
    EXPECT_EQ(results(), (std::vector<std::string>{"", "aa"}));
}

TEST_F(ParserTest, FindsOfSeveralRulesAreMergedInTextOrder)
{
    std::vector<std::string> keys;
    m_parser.SetOnKeyFound(
        [&](THTMLKeyParser *, const std::string &key, std::string_view found, std::string_view) {
            keys.push_back(key + "=" + std::string(found));
        });
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(linesOf({"img", "<img src=\"", "\">", "0", "0", //
                                "link", "<a href=\"", "\">", "0", "0"}));
    m_parser.AnalyseText(R"(<a href="1"><IMG SRC="2"><a href="3"><img src="4">)");
    EXPECT_EQ(keys, (std::vector<std::string>{"link=1", "img=2", "link=3", "img=4"}));
    EXPECT_EQ(m_parser.TagInfos().Items(1).RuleIndex, 0);
}

// The events of analysing `text` with `rules`, one "key=results@StartPos"
// each, in the order raised; the records come from OnKeyFoundEx.
std::vector<std::string> eventsOf(const TStringList &rules, std::string_view text)
{
    THTMLKeyParser parser;
    std::vector<std::string> events;
    parser.SetOnKeyFoundEx([&](THTMLKeyParser *, const std::string &key, std::string_view found,
                               std::string_view, const TTagInfo &record, const TStringList &) {
        events.push_back(key + "=" + std::string(found) + "@" + std::to_string(record.StartPos));
    });
    parser.SetParser(rules);
    parser.AnalyseText(text);
    return events;
}

// The order of the finds of several rules is that of all their finds sorted
// by StartPos, those of equal StartPos in rule order: here it is worked out
// that way from each rule's finds alone, and compared with the merge.
TEST(ParserMergeTest, FindsComeByPositionAndOfEqualPositionsInRuleOrder)
{
    const TStringList anchor = linesOf({"anchor", "<a href=\"", "\">", "0", "0"});
    const TStringList tag = linesOf({"tag", "<a", ">", "0", "0"});
    const TStringList line = linesOf({"line", "<", "", "0", "3"});
    const TStringList image = linesOf({"image", "<img src=\"", "\"", "0", "0"});
    const TStringList cell = linesOf({"cell", "<td>", "</td>", "0", "0"});
    const struct
    {
        const char *name;
        std::vector<TStringList> rules;
        std::string text;
    } rows[] = {
        {"two rules at the same places", {tag, anchor}, R"(<a href="1"> <A HREF="2">)"},
        {"the same two rules the other way round", {anchor, tag}, R"(<a href="1"> <A HREF="2">)"},
        {"three rules, nested finds",
         {line, anchor, tag},
         "<a href=\"<a href=\"x\">\r\n<img src=\"y\"><a>\r\n"},
        {"one rule without finds among others",
         {image, cell, anchor},
         R"(<td><a href="1"></td><td>2</td><a href="3">)"},
        {"the same rule twice", {anchor, anchor}, R"(<a href="1"><a href="2">)"},
        {"no finds at all", {image, cell}, "nothing here"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TStringList all;
        std::vector<std::pair<int, std::string>> expected; // (StartPos, event), stably sorted
        for (const TStringList &rule : row.rules) {
            for (const std::string_view ruleLine : rule)
                all.Add(ruleLine);
            for (const std::string &event : eventsOf(rule, row.text))
                expected.emplace_back(std::stoi(event.substr(event.rfind('@') + 1)), event);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::string> merged;
        for (const auto &[position, event] : expected)
            merged.push_back(event);
        EXPECT_EQ(eventsOf(all, row.text), merged);
    }
}

// A find reaches the handler as soon as it is known to be the first of those
// left, not after the whole text has been searched: at the first event the
// searches have passed over the first link and not the long stretch after it
// (they count the candidates they pass over, see SearchedCandidates).
TEST(ParserMergeTest, AFindIsReportedBeforeTheLaterOnesAreLookedFor)
{
    InitCaseTables();
    const std::string padding(1 << 20, 'x');
    const std::string text = R"(<a href="first"> )" + padding + R"(<a href="second">)";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "finds kept" : "finds handed on");
        THTMLKeyParser parser;
        parser.SetKeepFinds(keep);
        parser.SetParser(LinkRuleLines());
        std::vector<std::size_t> searchedAtEvent;
        const std::size_t before = SearchedCandidates();
        parser.SetOnKeyFound(
            [&](THTMLKeyParser *, const std::string &, std::string_view, std::string_view) {
                searchedAtEvent.push_back(SearchedCandidates() - before);
            });
        parser.AnalyseText(text);
        ASSERT_EQ(searchedAtEvent.size(), 2u);
        // Keeping the finds searches the whole text first, by its contract.
        if (keep) {
            EXPECT_GT(searchedAtEvent[0], padding.size());
        } else {
            EXPECT_LT(searchedAtEvent[0], std::size_t{100});
        }
        EXPECT_GT(searchedAtEvent[1], padding.size());
        EXPECT_EQ(parser.TagInfos().Count(), keep ? 2 : 0);
    }
}

TEST_F(ParserTest, OnlyLettersMatchWithoutRegardToCase)
{
    m_parser.SetParser(linesOf({"k", "@x[", "]", "0", "0"}));
    m_parser.AnalyseText("`x[no] @X{no] @X[yes]");
    EXPECT_EQ(results(), (std::vector<std::string>{"yes"}));
}

TEST_F(ParserTest, SevenRuleLinesKeepThePartialSecondRule)
{
    try {
        m_parser.SetParser(linesOf({"a", "[", "]", "0", "0", "b", "{"}));
        FAIL() << "no failure";
    } catch (const EStringListError &error) {
        EXPECT_EQ(error.Message(), "List index out of bounds (7)");
    }
    ASSERT_EQ(m_parser.RuleCount(), 2);
    EXPECT_EQ(m_parser.RuleKey(1), "b");
    EXPECT_EQ(m_parser.RuleInfo(1).StartText, "{");
    EXPECT_EQ(m_parser.RuleInfo(1).EndText, "");
    EXPECT_EQ(m_parser.RuleInfo(1).ValueMode, 0);

    // Later analyses run with these rules instead of building them again.
    m_parser.AnalyseText("[x] {y}");
    EXPECT_EQ(results(), (std::vector<std::string>{"x", ""}));
}

TEST_F(ParserTest, IntegerLineThatIsNoIntegerKeepsTheFieldsReadBefore)
{
    try {
        m_parser.SetParser(linesOf({"a", "[", "]", "12", "0", "b", "{", "}", "1O", "0"}));
        FAIL() << "no failure";
    } catch (const EConvertError &error) {
        EXPECT_EQ(error.Message(), "'1O' is not a valid integer value");
    }
    ASSERT_EQ(m_parser.RuleCount(), 2);
    EXPECT_EQ(m_parser.RuleInfo(0).Reserved, 12);
    EXPECT_EQ(m_parser.RuleInfo(1).EndText, "}");
    EXPECT_EQ(m_parser.RuleInfo(1).Reserved, 0);
}

TEST_F(ParserTest, IntegerLinesAcceptTheTextualForms)
{
    m_parser.SetParser(linesOf({"a", "[", "]", "  -$1F", "0x3"}));
    EXPECT_EQ(m_parser.RuleInfo(0).Reserved, -31);
    EXPECT_EQ(m_parser.RuleInfo(0).ValueMode, 3);
}

TEST_F(ParserTest, RulesChangeOnlyThroughBuildRules)
{
    // Lines filled without building: Loaded() builds them.
    m_parser.Parser() = LinkRuleLines();
    EXPECT_EQ(m_parser.RuleCount(), 0);
    m_parser.Loaded();
    EXPECT_EQ(m_parser.RuleCount(), 1);

    // Editing the lines does not rebuild the rules.
    m_parser.Parser().Put(1, "<img src=\"");
    m_parser.AnalyseText(R"(<a href="a"><img src="b">)");
    EXPECT_EQ(results(), (std::vector<std::string>{"a"}));
}

TEST_F(ParserTest, AnalysisBuildsTheRulesWhenThereAreNone)
{
    m_parser.Parser() = LinkRuleLines();
    m_parser.AnalyseText(R"(<a href="a">)");
    EXPECT_EQ(results(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(m_parser.RuleCount(), 1);
}

TEST_F(ParserTest, NoRulesAndNoLinesReportNothing)
{
    m_parser.AnalyseText(R"(<a href="a">)");
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ParserTest, HandlerFailureEndsTheAnalysisAndKeepsTheFinds)
{
    m_parser.SetOnKeyFound(
        [this](THTMLKeyParser *, const std::string &, std::string_view found, std::string_view) {
            m_events.push_back({"", std::string(found), ""});
            if (found == "b")
                throw std::runtime_error("stop");
        });
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(LinkRuleLines());
    EXPECT_THROW(m_parser.AnalyseText(R"(<a href="a"><a href="b"><a href="c">)"),
                 std::runtime_error);
    EXPECT_EQ(results(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m_parser.TagInfos().Count(), 3);

    // The parser is usable again afterwards.
    m_events.clear();
    m_parser.SetOnKeyFound({});
    m_parser.AnalyseText(R"(<a href="z">)");
    EXPECT_EQ(m_parser.TagInfos().Count(), 1);
}

TEST_F(ParserTest, UsingTheParserFromItsOwnHandlerIsRefused)
{
    m_parser.SetOnKeyFound([](THTMLKeyParser *sender, const std::string &, std::string_view,
                              std::string_view) { sender->AnalyseText("again"); });
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(LinkRuleLines());
    EXPECT_THROW(m_parser.AnalyseText(R"(<a href="a">)"), Exception);
    EXPECT_EQ(m_parser.TagInfos().Count(), 1);
}

// Loading a file: every line break becomes CR LF, NUL ends the text.
struct LoadCase
{
    const char *name;
    std::string bytes;
    std::string text; // the OriginalLine the events see
};

void PrintTo(const LoadCase &row, std::ostream *os)
{
    *os << row.name;
}

class LoadTest : public ParserTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadTest, EventsSeeTheJoinedText)
{
    // Every find's event carries the whole joined text.
    m_parser.SetParser(linesOf({"k", "<", "", "0", "3"}));
    m_parser.SetFileName(writeFile("page.html", GetParam().bytes));
    if (GetParam().text.find('<') == std::string::npos) {
        EXPECT_TRUE(m_events.empty());
        return;
    }
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events[0].originalLine, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadTest,
    ::testing::Values(LoadCase{"LineFeedsOnly", "<a\n<b\n", "<a\r\n<b\r\n"},
                      LoadCase{"CarriageReturnsOnly", "<a\r<b", "<a\r\n<b\r\n"},
                      LoadCase{"MixedAndLineFeedCarriageReturnIsTwo", "<a\r\n<b\n\r<c",
                               "<a\r\n<b\r\n\r\n<c\r\n"},
                      LoadCase{"NulEndsTheText", std::string("<a\n<b\0<c\n", 9), "<a\r\n<b\r\n"},
                      LoadCase{"LeadingNul", std::string("\0<a\n", 4), ""},
                      LoadCase{"EmptyFile", "", ""}),
    [](const ::testing::TestParamInfo<LoadCase> &row) { return std::string(row.param.name); });

// The file a mapping of this process shows at `address`, or "" when the
// address is not in a file's mapping.
std::string mappedFileAt(const void *address)
{
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const std::size_t dash = range.find('-');
        const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (at >= begin && at < end)
            return inode == "0" ? "" : path;
    }
    return "";
}

// A file whose text is in the joined form already is analysed as it was
// read; any other is joined anew. The events are the same either way, and
// the text a handler keeps is in memory of its own, not a mapping of the
// file: it outlives the analysis and the file, which the next scan replaces
// by a new one.
TEST_F(ParserTest, AFileIsAnalysedAsItsJoinedTextReadIntoMemory)
{
    using namespace std::string_literals;
    // Links, and every line from its '<' with its CR (value mode 3).
    const TStringList rules = linesOf({"link", "<a href=\"", "\">", "0", "0", //
                                       "line", "<", "", "0", "3"});
    const std::string lines = "<a href=\"1\">\r\n" + std::string(40, 'x') + "<a href=\"2\">\r\n";
    const struct
    {
        const char *name;
        std::string bytes;
    } rows[] = {
        {"CR LF lines", lines},
        {"CR LF lines, then a NUL", lines + "\0<a href=\"3\">\r\n"s},
        {"a last line without CR LF", lines + "<a href=\"3\">"},
        {"a NUL within a line", lines + "<a href=\"3\">\0\r\n"s},
        {"a lone CR", "<a href=\"1\">\r" + lines},
        {"a lone LF", lines + "<a href=\"3\">\n"},
        {"LF before CR", "<a href=\"1\">\n\r" + lines},
        {"CR LF lines with a lone LF far in", lines + lines + "\n" + lines},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = TStringList::NormalizedText(row.bytes);
        THTMLKeyParser fromText;
        std::vector<Event> expected;
        fromText.SetOnKeyFound([&](THTMLKeyParser *, const std::string &key, std::string_view found,
                                   std::string_view original) {
            expected.push_back({key, std::string(found), std::string(original)});
        });
        fromText.SetParser(rules);
        fromText.AnalyseText(text);
        ASSERT_FALSE(expected.empty());

        SharedText kept;
        m_events.clear();
        m_parser.SetOnKeyFound([&](THTMLKeyParser *sender, const std::string &key,
                                   std::string_view found, std::string_view original) {
            EXPECT_EQ(sender->AnalysedText().View().data(), original.data());
            EXPECT_TRUE(sender->AnalysedText().Holds(found));
            kept = sender->AnalysedText();
            m_events.push_back({key, std::string(found), std::string(original)});
        });
        m_parser.SetParser(rules);
        const std::string path = writeFile("page.html", row.bytes);
        m_parser.SetFileName(path);
        m_parser.SetFileName("");
        EXPECT_FALSE(m_parser.AnalysedText());
        ASSERT_EQ(m_events.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m_events[i].key, expected[i].key);
            EXPECT_EQ(m_events[i].results, expected[i].results);
            EXPECT_EQ(m_events[i].originalLine, expected[i].originalLine);
        }
        EXPECT_EQ(mappedFileAt(kept.data.get()), "");
        NewPrivateFile(path).Write("replaced\r\n");
        EXPECT_EQ(kept.View(), text);
    }
}

TEST_F(ParserTest, NoFileBehindTheNameIsSilent)
{
    m_parser.SetParser(LinkRuleLines());
    for (const std::string &name :
         {(m_directory / "missing.html").string(), m_directory.string(), std::string()}) {
        m_parser.SetFileName("other");
        EXPECT_NO_THROW(m_parser.SetFileName(name));
        EXPECT_NO_THROW(m_parser.AnalyseNamedFile());
    }
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ParserTest, FileNameSetterAnalysesOnlyWhenTheNameDiffers)
{
    m_parser.SetParser(LinkRuleLines());
    const std::string lower = writeFile("page.html", R"(<a href="lower">)");
    const std::string upper = writeFile("PAGE.html", R"(<a href="upper">)");
    m_parser.SetFileName(lower);
    m_parser.SetFileName(lower);
    EXPECT_EQ(results(), (std::vector<std::string>{"lower"}));
    m_parser.SetFileName(upper);
    EXPECT_EQ(results(), (std::vector<std::string>{"lower", "upper"}));
    m_parser.AnalyseNamedFile();
    EXPECT_EQ(results(), (std::vector<std::string>{"lower", "upper", "upper"}));
}

TEST_F(ParserTest, FileNameSetBeforeTheRulesReadsTheFileAndReportsNothing)
{
    // The owner's order: FileName, the Parser lines, the handler, Loaded().
    THTMLKeyParser parser;
    parser.SetFileName(writeFile("page.html", R"(<a href="a">)"));
    parser.Parser() = LinkRuleLines();
    int events = 0;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view,
                             std::string_view) { ++events; });
    parser.Loaded();
    EXPECT_EQ(events, 0);
    parser.AnalyseNamedFile();
    EXPECT_EQ(events, 1);
}

// Reading the named file can go wrong in ways that never end: a pipe at the
// name waits for a writer, a device of zeros never runs out. Such cases run in
// a child process that a watchdog ends after a minute and that may not map
// more than a gigabyte (outside the sanitizer builds, whose shadow memory
// needs far more), so that a fault fails the test instead of hanging it or
// filling the machine's memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitChildMemory = false;
#else
constexpr bool kLimitChildMemory = true;
#endif

// Runs `body` in such a child and returns what it returned, the kind and
// message of the failure it threw, or how the child ended.
std::string inGuardedChild(const std::function<std::string()> &body)
{
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(report[0]);
        ::alarm(60);
        if (kLimitChildMemory) {
            const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        std::string text;
        try {
            text = body();
        } catch (const Exception &e) {
            text = std::string(e.ClassName()) + ": " + e.what();
        } catch (const std::bad_alloc &) {
            text = "out of memory";
        }
        [[maybe_unused]] const auto written = ::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return text;
}

// The results of analysing `name` with the main window's rule, joined by
// "|", for the guarded child to report.
std::string linksIn(const std::string &name, FileKinds kinds)
{
    THTMLKeyParser parser;
    std::string links;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view found,
                             std::string_view) { links += std::string(found) + "|"; });
    parser.SetParser(LinkRuleLines());
    parser.SetNamedFileKinds(kinds);
    parser.SetFileName(name);
    return "links: " + links;
}

// A regular file at the name itself is the only thing read by default: the
// scratch file is written by this program alone, as such a file, so anything
// else at its name was put there by someone else.
TEST_F(ParserTest, ByDefaultOnlyARegularFileAtTheNameIsRead)
{
    const std::string page = writeFile("page.html", R"(<a href="a">)");
    const struct
    {
        const char *name;
        std::string path;
        std::string expected;
    } rows[] = {
        {"a regular file", page, "links: a|"},
        {"a link to a page", linkTo("link.html", page), "links: "},
        {"a link to a device of zeros", linkTo("zeros.html", "/dev/zero"), "links: "},
        {"a pipe without a writer", pipeAt("fifo.html"), "links: "},
        {"a device", "/dev/zero", "links: "},
        {"a link to a folder", linkTo("folder.html", m_directory.string()), "links: "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(inGuardedChild([&] { return linksIn(row.path, FileKinds::RegularOnly); }),
                  row.expected);
    }
}

// A file that the user names may be a link, a pipe or a device; its text
// still ends at the first NUL byte, and nothing after it is waited for.
TEST_F(ParserTest, AFileOfAnyKindIsReadUpToItsFirstNul)
{
    const std::string page =
        writeFile("page.html", std::string("<a href=\"a\">\0<a href=\"b\">", 25));
    const std::string fifo = pipeAt("fifo.html");
    const struct
    {
        const char *name;
        std::string path;
        std::string expected;
    } rows[] = {
        {"a link to a page", linkTo("link.html", page), "links: a|"},
        {"a device of zeros", "/dev/zero", "links: "},
        {"a pipe whose writer stays after a NUL", fifo, "links: a|"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(inGuardedChild([&] {
                      // The pipe's writer stays for as long as the page is
                      // read: its text ends at the NUL, not at the pipe's end.
                      if (row.path == fifo) {
                          const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                          const std::string bytes = ReadWholeFile(page);
                          if (writer < 0 || ::write(writer, bytes.data(), bytes.size()) != 25)
                              return std::string("no pipe");
                      }
                      return linksIn(row.path, FileKinds::Any);
                  }),
                  row.expected);
    }
}

// A page too long for 32-bit positions is refused by its size, before a byte
// is read: the file here is all zeros, so reading it would have found an
// empty text instead.
TEST_F(ParserTest, AFileTooLongToAnalyseIsRefusedBeforeItIsRead)
{
    const std::string huge = writeFile("huge.html", "");
    std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);
    for (FileKinds kinds : {FileKinds::RegularOnly, FileKinds::Any})
        EXPECT_EQ(inGuardedChild([&] { return linksIn(huge, kinds); }),
                  "Exception: Text too long to analyse: 3221225472 bytes, at most 2147483646");
}

// With no rules nothing can be found, so the file is not read: the page too
// long to analyse says nothing then, and the finds are emptied as by any
// analysis. It is still opened, so a file that is there but cannot be opened
// is said as it would be with rules (running out of descriptors makes the
// open fail for root too).
TEST_F(ParserTest, WithoutRulesTheFileIsOpenedButNotRead)
{
    const std::string huge = writeFile("huge.html", "");
    std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);
    EXPECT_EQ(inGuardedChild([&] {
                  THTMLKeyParser parser;
                  parser.SetKeepFinds(true);
                  parser.SetParser(LinkRuleLines());
                  parser.AnalyseText(R"(<a href="a">)");
                  parser.SetParser(TStringList());
                  parser.SetFileName(huge);
                  return "finds: " + std::to_string(parser.TagInfos().Count());
              }),
              "finds: 0");

    // A file that cannot be opened still fails without rules. Shown by running
    // out of descriptors, which works as root too; not in the sanitizer
    // builds, whose checks of a failure's type open a pipe of their own and,
    // finding none, take the failure for a broken object.
    if (!kLimitChildMemory)
        return;
    const std::string page = writeFile("page.html", R"(<a href="a">)");
    EXPECT_EQ(inGuardedChild([&] {
                  const rlimit few{32, 32};
                  ::setrlimit(RLIMIT_NOFILE, &few);
                  std::vector<int> filled;
                  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                      filled.push_back(fd);
                  // Given back before the failure is looked at: the
                  // sanitizers' checks need descriptors of their own.
                  auto giveBack = [&] {
                      for (int fd : filled)
                          ::close(fd);
                  };
                  THTMLKeyParser parser;
                  try {
                      parser.SetFileName(page);
                  } catch (...) {
                      giveBack();
                      throw;
                  }
                  giveBack();
                  return std::string("opened");
              }),
              "EFOpenError: Cannot open file \"" + page + "\". Too many open files");
}

TEST_F(ParserTest, EndTextSearchIsNotRepeatedForEveryFind)
{
    // 20,000 start texts and no end text: each find must still see "none",
    // and a find after the last end text must not reuse an earlier one.
    std::string text = R"(<a href="x"> )";
    for (int i = 0; i < 20000; ++i)
        text += R"(<a href="y )";
    std::vector<std::string> found;
    m_parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view value,
                               std::string_view) { found.emplace_back(value); });
    m_parser.SetKeepFinds(true);
    m_parser.SetParser(LinkRuleLines());
    m_parser.AnalyseText(text);
    ASSERT_EQ(found.size(), 20001u);
    EXPECT_EQ(found.front(), "x");
    EXPECT_EQ(found.back(), "");
    ASSERT_EQ(m_parser.TagInfos().Count(), 20001);
    EXPECT_EQ(m_parser.TagInfos().Items(0).EndPos, 13);
    EXPECT_EQ(m_parser.TagInfos().Items(1).EndPos, 2);
    EXPECT_EQ(m_parser.TagInfos().Items(20000).EndPos, 2);
}

TEST(FindNoCaseTest, PositionsCountFromOneAndZeroMeansNone)
{
    EXPECT_EQ(THTMLKeyParser::FindNoCase("b", "abcb", 1), 2);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("B", "abcb", 3), 4);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("b", "abcb", 5), 0);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("b", "abcb", 0), 0);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("", "abcb", 1), 0);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("b", "", 1), 0);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("abcbx", "abcb", 1), 0);
    EXPECT_EQ(THTMLKeyParser::FindNoCase("<A HREF", "x<a href", 1), 2);
}

} // namespace
} // namespace ardvane
