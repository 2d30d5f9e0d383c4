// The work an analysis does, counted rather than timed: on pages of every
// shape that could make it cost more than linear time, the searches pass over
// each byte of the text a bounded number of times.

#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ardvane {
namespace {

// A tag rule: its value starts after the start tag's own '>'.
TStringList cellRule()
{
    TStringList lines;
    for (const char *line : {"cell", "<td>", "</td>", "0", "0"})
        lines.Add(line);
    return lines;
}

std::string repeated(std::string_view piece, std::size_t size)
{
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

struct Shape
{
    const char *name;
    std::function<TStringList()> rules;
    std::function<std::string(std::size_t)> page;
    // The finds on a page of `size` bytes.
    std::function<std::size_t(const std::string &)> finds;
};

std::size_t countOf(const std::string &text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> list = {
        {"only '<'", LinkRuleLines, [](std::size_t n) { return std::string(n, '<'); },
         [](const std::string &) { return std::size_t{0}; }},
        {"start texts and no end text", LinkRuleLines,
         [](std::size_t n) { return repeated("<a href=\"x", n); },
         [](const std::string &t) { return countOf(t, "<a href=\""); }},
        {"start texts and one end text at the end", LinkRuleLines,
         [](std::size_t n) { return repeated("<A HREF=\"x", n) + "\">"; },
         [](const std::string &t) { return countOf(t, "<A HREF=\""); }},
        {"tiny links", LinkRuleLines, [](std::size_t n) { return repeated("<a href=\"\">", n); },
         [](const std::string &t) { return countOf(t, "<a href=\""); }},
        {"quotes and near misses", LinkRuleLines,
         [](std::size_t n) { return repeated("<a hre\"<a href \"\"<\"", n); },
         [](const std::string &) { return std::size_t{0}; }},
        {"tag starts without a closing '>'", cellRule,
         [](std::size_t n) { return repeated("<td ", n); },
         [](const std::string &t) { return countOf(t, "<td"); }},
    };
    return list;
}

TEST(SearchWorkTest, EveryByteIsPassedOverABoundedNumberOfTimes)
{
    InitCaseTables();
    // One pass each for the start text, the end text and a tag's closing
    // '>', whatever the size: a search that started again from every find
    // would pass over the text once per find.
    constexpr std::size_t kPassesAtMost = 3;
    // Both ways of going through the finds: handed on one by one, and kept.
    for (const bool keep : {false, true}) {
        for (const Shape &shape : shapes()) {
            for (std::size_t size : {std::size_t{1} << 12, std::size_t{1} << 18}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " bytes" +
                             (keep ? ", finds kept" : ""));
                const std::string page = shape.page(size);
                THTMLKeyParser parser;
                parser.SetParser(shape.rules());
                parser.SetKeepFinds(keep);
                std::size_t reported = 0;
                parser.SetOnKeyFound([&reported](THTMLKeyParser *, const std::string &,
                                                 std::string_view,
                                                 std::string_view) { ++reported; });
                const std::size_t before = SearchedCandidates();
                parser.AnalyseText(page);
                const std::size_t searched = SearchedCandidates() - before;
                EXPECT_EQ(reported, shape.finds(page));
                EXPECT_EQ(static_cast<std::size_t>(parser.TagInfos().Count()), keep ? reported : 0);
                EXPECT_LE(searched, kPassesAtMost * page.size());
            }
        }
    }
}

TEST(SearchWorkTest, TheCountFollowsEachSearch)
{
    InitCaseTables();
    const std::string text = "..<A..<a..";
    const std::size_t before = SearchedCandidates();
    EXPECT_EQ(FindNoCaseIndex("<a", text, 0), 2u); // candidates 0 and 1
    EXPECT_EQ(SearchedCandidates() - before, 2u);
    EXPECT_EQ(FindNoCaseIndex("<b", text, 3), std::string_view::npos); // 3 to 8
    EXPECT_EQ(SearchedCandidates() - before, 8u);
    EXPECT_EQ(FindNoCaseIndex("<a", text, 9), std::string_view::npos); // no candidate
    EXPECT_EQ(SearchedCandidates() - before, 8u);
}

} // namespace
} // namespace ardvane
