/*
 * Pins down how the parser cuts text into items at blanks and line breaks while quoted stretches
 * stay whole. A table of named cases drives the plain splitter, each with a fresh list. Two
 * further tests cover the tag splitter, which first skips the tag name and replaces what the list
 * held.
 */
#include "core/parser/htmlkeyparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardvane {
namespace {

std::vector<std::string> linesOf(const TStringList &list)
{
    return list.Lines();
}

struct TokenCase
{
    const char *name;
    std::string text;
    std::vector<std::string> items;
};

// gtest finds this by argument-dependent lookup, so it must stay in TokenCase's namespace;
// failures then show the row's name.
void PrintTo(const TokenCase &row, std::ostream *os)
{
    *os << row.name;
}

class SplitQuotedTokensTest : public testing::TestWithParam<TokenCase>
{
};

TEST_P(SplitQuotedTokensTest, CutsItems)
{
    TStringList list;
    THTMLKeyParser::SplitQuotedTokens(GetParam().text, list);
    EXPECT_EQ(linesOf(list), GetParam().items);
}

// A row's name becomes part of the test's name, so it must be unique and free of blanks and
// punctuation. After a pair's closing quote one character is lost: href="x"y z gives href="x" and
// z, without y. After a quoted item nothing is: "a"b gives a and b.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitQuotedTokensTest,
    testing::Values(
        TokenCase{"PairsAndPlainItems", R"(class="x y" id=7)", {R"(class="x y")", "id=7"}},
        TokenCase{"QuotedItemDropsItsQuotes", R"("a b" c)", {"a b", "c"}},
        TokenCase{"CharacterAfterPairIsUsedUp", R"(href="x"y z)", {R"(href="x")", "z"}},
        TokenCase{"UnclosedQuoteRunsToEnd", R"(a"b c)", {R"(a"b c)"}},
        TokenCase{"EmptyQuotedItemIsDropped", R"("")", {}}, TokenCase{"EmptyText", "", {}},
        TokenCase{"LineBreaksAndBlanksSeparate", "\r\n a\r\nb  c\n", {"a", "b", "c"}},
        TokenCase{"TabsAreOrdinary", "a\tb c", {"a\tb", "c"}},
        TokenCase{"QuotedItemGoesOnRightAfterClose", R"("a"b)", {"a", "b"}},
        TokenCase{"UnclosedQuotedItem", R"("a b)", {"a b"}},
        TokenCase{"PairAtEndOfText", R"(a="b")", {R"(a="b")"}},
        TokenCase{"QuoteKeepsLineBreaks", "\"a\r\nb\" c", {"a\r\nb", "c"}}),
    [](const testing::TestParamInfo<TokenCase> &row) { return std::string(row.param.name); });

TEST(SplitTagAttributesTest, SkipsTheTagNameUpToTheFirstBlank)
{
    TStringList list;
    list.Add("stale");
    THTMLKeyParser::SplitTagAttributes(list, R"(<TD class="x y" id=7)");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{R"(class="x y")", "id=7"}));

    // A line break after the name does not end it: the attributes before the
    // first blank go with the name.
    THTMLKeyParser::SplitTagAttributes(list, "<td\r\nalign=left valign=top");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"valign=top"}));
}

TEST(SplitTagAttributesTest, EmptiesTheListWhenThereIsNothingToSplit)
{
    // Only ">x y" has a blank here, and it still yields no items.
    for (const char *tagText : {"", ">x y", "<td", "<td\r\nalign=left"}) {
        TStringList list;
        list.Add("stale");
        THTMLKeyParser::SplitTagAttributes(list, tagText);
        EXPECT_TRUE(list.Empty()) << tagText;
    }
}

} // namespace
} // namespace ardvane
