// A text analysed while it arrives gives what the whole text gives: the same
// finds, in the same order, with the same values, records and attributes,
// however the text is cut into pieces and whatever the source lets go of.

#include "core/base/exceptions.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"
#include "core/parser/textsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ardvane {
namespace {

// Hands out `text` `piece` bytes at a time. Released bytes are really gone:
// they are dropped from the front of the held copy, and the rest moves, so a
// parser that read a released byte, or a view kept across More(), would see
// other bytes or freed memory (under the sanitizers).
class PieceSource : public TextSource
{
public:
    // The finds' reports are held back until `reportFrom` bytes have been
    // handed out (or the parser asks to know for sure).
    PieceSource(std::string text, std::size_t piece, std::size_t reportFrom = 0)
        : m_text(std::move(text)), m_piece(piece), m_reportFrom(reportFrom)
    {}

    bool ReportsNow(bool wait) override
    {
        if (m_refuses && wait)
            throw Exception("the page did not come");
        return wait || m_read >= m_reportFrom;
    }
    // Asked to know for sure, it says the finds are never to be reported.
    void Refuse() { m_refuses = true; }

    std::string_view Held() const override { return *m_held; }
    std::size_t First() const override { return m_first; }
    bool More() override
    {
        if (m_read == m_text.size())
            return false;
        ++m_mores;
        const std::size_t take = std::min(m_piece, m_text.size() - m_read);
        // A new block each time, so that old views point at freed memory.
        auto next = std::make_unique<std::string>(m_held->substr(m_released - m_first));
        next->append(m_text, m_read, take);
        m_first = m_released;
        m_held = std::move(next);
        m_read += take;
        m_mostHeld = std::max(m_mostHeld, m_held->size());
        return true;
    }
    void Release(std::size_t offset) override
    {
        EXPECT_GE(offset, m_released) << "offsets released only grow";
        EXPECT_LE(offset, m_read);
        m_released = std::max(m_released, offset);
    }

    std::size_t MostHeld() const { return m_mostHeld; }
    std::size_t Mores() const { return m_mores; }

private:
    std::string m_text;
    std::size_t m_piece;
    std::size_t m_reportFrom;
    bool m_refuses = false;
    std::unique_ptr<std::string> m_held = std::make_unique<std::string>();
    std::size_t m_first = 0;
    std::size_t m_released = 0;
    std::size_t m_read = 0;
    std::size_t m_mostHeld = 0;
    std::size_t m_mores = 0;
};

struct Seen
{
    std::vector<std::string> events;
    std::vector<std::string> records;
};

// Every event as a line: key, value, the find's record and its attributes.
// `piece` 0 analyses the whole text at once.
Seen analyse(const TStringList &rules, const std::string &text, std::size_t piece,
             std::size_t reportFrom = 0)
{
    THTMLKeyParser parser;
    Seen seen;
    parser.SetParser(rules);
    parser.SetOnKeyFoundEx([&](THTMLKeyParser *, const std::string &key, std::string_view results,
                               std::string_view originalLine, const TTagInfo &info,
                               const TStringList &attributes) {
        // The value lies inside the text the event shows.
        EXPECT_TRUE(results.empty() ||
                    (results.data() >= originalLine.data() &&
                     results.data() + results.size() <= originalLine.data() + originalLine.size()));
        std::string line = key + "|" + std::string(results) + "|" + std::to_string(info.StartPos) +
                           "," + std::to_string(info.EndPos) + "," +
                           std::to_string(info.ValueStart) + "," + std::to_string(info.ValueEnd) +
                           "," + std::to_string(info.RuleIndex);
        for (const std::string_view item : attributes)
            line += "|" + std::string(item);
        seen.events.push_back(line);
    });
    if (piece == 0) {
        parser.AnalyseText(text);
    } else {
        PieceSource source(text, piece, reportFrom);
        parser.AnalyseStream(source);
    }
    for (const TTagInfo &info : parser.TagInfos())
        seen.records.push_back(std::to_string(info.StartPos) + "," + std::to_string(info.ValueEnd));
    return seen;
}

TStringList rulesOf(std::initializer_list<std::array<const char *, 5>> rules)
{
    TStringList lines;
    for (const auto &rule : rules)
        for (const char *line : rule)
            lines.Add(line);
    return lines;
}

struct RuleSetCase
{
    const char *name;
    TStringList rules;
};

std::vector<RuleSetCase> ruleSets()
{
    return {
        {"link rule", LinkRuleLines()},
        {"between, with a self-overlapping start", rulesOf({{"k", "aa", "b", "0", "0"}})},
        {"every mode, merged", rulesOf({{"m0", "<a", "\">", "0", "0"},
                                        {"m1", "x", "", "0", "1"},
                                        {"m2", "<b", "", "0", "2"},
                                        {"m3", "<a", "", "0", "3"},
                                        {"none", "b", "a", "0", "7"}})},
        {"tag rules", rulesOf({{"t", "<a>", "</a>", "0", "0"}, {"u", "<b x>", "\"", "0", "2"}})},
        {"equal starts in two rules",
         rulesOf({{"first", "<A", ">", "0", "0"}, {"second", "<a", "a", "0", "3"}})},
        {"no end text", rulesOf({{"k", "<a href=\"", "", "0", "0"}})},
    };
}

// Pages over the few characters the rules above look for, so that starts,
// ends, tags, quotes and line ends meet in every arrangement.
std::string randomPage(std::mt19937 &random, std::size_t length)
{
    static const std::vector<std::string> parts = {"<a href=\"",
                                                   "\">",
                                                   "<A HREF=\"",
                                                   "<a",
                                                   "<A",
                                                   "<b",
                                                   "<b x",
                                                   " ",
                                                   "\"",
                                                   ">",
                                                   "</a>",
                                                   "\r\n",
                                                   "\n",
                                                   "x",
                                                   "aa",
                                                   "a",
                                                   "b",
                                                   "<a>",
                                                   "<b x y=\"1 2\">",
                                                   "text",
                                                   "<"};
    std::string page;
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    while (page.size() < length)
        page += parts[pick(random)];
    return page;
}

TEST(StreamAnalysisTest, EveryCutGivesTheWholeTextsFinds)
{
    std::mt19937 random(20261215);
    for (const RuleSetCase &set : ruleSets()) {
        for (int page = 0; page < 40; ++page) {
            const std::string text = randomPage(random, 1 + random() % 300);
            const Seen whole = analyse(set.rules, text, 0);
            for (const std::size_t piece : {1, 2, 3, 7, 64, 100000}) {
                // The reports go on at once, from the middle of the text on,
                // or only at its end.
                for (const std::size_t reportFrom : {std::size_t{0}, text.size() / 2, SIZE_MAX}) {
                    const Seen streamed = analyse(set.rules, text, piece, reportFrom);
                    ASSERT_EQ(streamed.events, whole.events)
                        << set.name << ", pieces of " << piece << ", reports from " << reportFrom
                        << ", page: " << text;
                    ASSERT_EQ(streamed.records, whole.records)
                        << set.name << ", pieces of " << piece;
                }
            }
        }
    }
}

TEST(StreamAnalysisTest, EdgeTextsGiveTheWholeTextsFinds)
{
    const std::vector<std::string> texts = {
        "",
        "<a href=\"",
        "\">",
        "<a href=\"only\">",
        "<a href=\"no end",
        std::string("<a href=\"") + std::string(5000, 'x') + "\">",
        "<a href=\"<a href=\"<a href=\"\">",
    };
    for (const RuleSetCase &set : ruleSets())
        for (const std::string &text : texts)
            for (const std::size_t piece : {1, 5, 4096})
                EXPECT_EQ(analyse(set.rules, text, piece).events,
                          analyse(set.rules, text, 0).events)
                    << set.name << ", pieces of " << piece << ", text: " << text.substr(0, 40);
}

// The link rule lets go of what lies behind its finds: a long page of short
// links is held a little at a time, and a find that spans much of the page
// keeps what it needs.
TEST(StreamAnalysisTest, TheLinkRuleHoldsOnlyWhatItsFindsStillNeed)
{
    std::string page;
    std::size_t links = 0;
    for (; page.size() < 1000000; ++links)
        page += "<p>text</p> <a href=\"https://example.test/page\">link</a>\r\n";
    PieceSource source(page, 4096);
    THTMLKeyParser parser;
    parser.SetParser(LinkRuleLines());
    std::size_t finds = 0;
    parser.SetOnKeyFound(
        [&](THTMLKeyParser *, const std::string &, std::string_view results, std::string_view) {
            ++finds;
            EXPECT_EQ(results, "https://example.test/page");
        });
    parser.SetKeepFinds(false);
    parser.AnalyseStream(source);
    EXPECT_EQ(finds, links);
    EXPECT_LT(source.MostHeld(), 3 * 4096u);

    // One start text whose end comes only at the end: the whole text is its
    // value, and is held until it is reported.
    const std::string nested = "<a href=\"" + std::string(200000, 'x') + "\">";
    PieceSource spanning(nested, 4096);
    std::string value;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view results,
                             std::string_view) { value = results; });
    parser.AnalyseStream(spanning);
    EXPECT_EQ(value, std::string(200000, 'x'));
}

// A rule whose value may start at the text's first byte keeps every byte.
TEST(StreamAnalysisTest, AllTextBeforeTheStartKeepsTheWholeText)
{
    std::string page;
    while (page.size() < 100000)
        page += "text before a mark ";
    page += "MARK";
    PieceSource source(page, 1000);
    THTMLKeyParser parser;
    parser.SetParser(rulesOf({{"before", "mark", "", "0", "1"}}));
    std::vector<std::size_t> lengths;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view results,
                             std::string_view) { lengths.push_back(results.size()); });
    parser.AnalyseStream(source);
    ASSERT_EQ(lengths.size(), page.size() / 19 + 1);
    EXPECT_EQ(lengths.back(), page.size() - 4);
}

// Pieces are asked for only when a search has run out of text: a find is
// reported before the text after it is taken in.
TEST(StreamAnalysisTest, AFindIsReportedBeforeTheRestOfTheTextIsTakenIn)
{
    PieceSource source("<a href=\"first\">" + std::string(100, ' ') + "<a href=\"second\">", 20);
    THTMLKeyParser parser;
    parser.SetParser(LinkRuleLines());
    std::vector<std::size_t> moresAtFind;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &, std::string_view,
                             std::string_view) { moresAtFind.push_back(source.Mores()); });
    parser.AnalyseStream(source);
    EXPECT_EQ(moresAtFind, (std::vector<std::size_t>{1, 7}));
}

// Reports held back are made only when the source lets them go, in order:
// none before, all of them then; a source that never lets them go ends the
// analysis with its own failure, and none is reported.
TEST(StreamAnalysisTest, HeldBackFindsWaitForTheSourcesWord)
{
    std::string page;
    for (int i = 0; i < 100; ++i)
        page += "<a href=\"" + std::to_string(i) + "\">" + std::string(50, ' ');
    THTMLKeyParser parser;
    parser.SetParser(LinkRuleLines());
    parser.SetKeepFinds(false);
    std::vector<std::string> values;
    std::vector<std::size_t> readAtReport;
    PieceSource source(page, 64, page.size() / 2);
    parser.SetOnKeyFound(
        [&](THTMLKeyParser *, const std::string &, std::string_view results, std::string_view) {
            values.emplace_back(results);
            readAtReport.push_back(source.Mores() * 64);
        });
    parser.AnalyseStream(source);
    ASSERT_EQ(values.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_GE(readAtReport.front(), page.size() / 2) << "a find reported before its word";

    PieceSource refusing(page, 64, SIZE_MAX);
    refusing.Refuse();
    values.clear();
    EXPECT_THROW(parser.AnalyseStream(refusing), Exception);
    EXPECT_TRUE(values.empty());
}

// Spaces without end, 64 MiB at a time. Every byte it holds is a space, so
// the held run can always be shown from one buffer of spaces, however far
// the text has come; it checks that everything but the last bytes, where a
// start text might begin, has been let go.
class EndlessSource : public TextSource
{
public:
    static constexpr std::size_t kPiece = std::size_t{64} << 20;

    explicit EndlessSource(bool fails) : m_fails(fails) {}
    std::string_view Held() const override { return {m_spaces.data(), m_end - m_first}; }
    std::size_t First() const override { return m_first; }
    bool More() override
    {
        if (m_fails)
            throw EFOpenError("Cannot open file \"page\". Input/output error");
        if (m_end > 0) {
            EXPECT_EQ(m_end - m_released, std::string_view("<a href=\"").size() - 1);
        }
        m_first = m_released;
        m_end += kPiece;
        EXPECT_LE(m_end - m_first, m_spaces.size());
        return true;
    }
    void Release(std::size_t offset) override { m_released = offset; }

private:
    bool m_fails;
    std::string m_spaces = std::string(kPiece + 64, ' ');
    std::size_t m_first = 0;
    std::size_t m_end = 0;
    std::size_t m_released = 0;
};

TEST(StreamAnalysisTest, ATextTooLongOrASourceThatFailsEndsTheAnalysis)
{
    THTMLKeyParser parser;
    parser.SetParser(LinkRuleLines());
    parser.SetOnKeyFound(
        [](THTMLKeyParser *, const std::string &, std::string_view, std::string_view) {});
    EndlessSource endless(false);
    try {
        parser.AnalyseStream(endless);
        FAIL() << "no failure";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message().rfind("Text too long to analyse: ", 0), 0u) << error.Message();
    }
    EndlessSource failing(true);
    EXPECT_THROW(parser.AnalyseStream(failing), EFOpenError);
    // The parser is usable again afterwards.
    PieceSource source("<a href=\"x\">", 3);
    EXPECT_NO_THROW(parser.AnalyseStream(source));
}

} // namespace
} // namespace ardvane
