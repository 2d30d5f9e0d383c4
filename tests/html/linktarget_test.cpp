/*
 * Checks how link targets are taken out of attribute values: the splitting of a srcset into its
 * URLs and the cleaning of a single target. urlsOf() gathers what repeated NextSrcsetUrl() calls
 * give, and a table compares that list with the expected one. The CleanLinkTarget() tests check
 * the text returned and when the caller's scratch string is left alone.
 */
#include "core/html/linktarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardvane {
namespace {

std::vector<std::string> urlsOf(std::string_view srcset)
{
    std::vector<std::string> urls;
    std::string_view url;
    // The position is the only state between calls: it starts at 0, each call moves it on, and
    // false ends the loop. The URL is a view, so it is copied into the list.
    for (std::size_t position = 0; NextSrcsetUrl(srcset, position, url);)
        urls.emplace_back(url);
    return urls;
}

struct SrcsetCase
{
    const char *name;
    std::string srcset;
    std::vector<std::string> urls;
};

void PrintTo(const SrcsetCase &row, std::ostream *out)
{
    *out << row.name;
}

class SrcsetTest : public testing::TestWithParam<SrcsetCase>
{
};

TEST_P(SrcsetTest, GivesTheUrlOfEachCandidate)
{
    EXPECT_EQ(urlsOf(GetParam().srcset), GetParam().urls);
}

// A comma inside a URL belongs to it, while commas at its end are taken off and end the candidate:
// "a.png,b.png" is one URL, "a.png,, b.png," two.
INSTANTIATE_TEST_SUITE_P(
    Srcsets, SrcsetTest,
    testing::Values(SrcsetCase{"Empty", "", {}}, SrcsetCase{"OnlySeparators", " , ,\t\n", {}},
                    SrcsetCase{"OneUrl", "a.png", {"a.png"}},
                    SrcsetCase{"Descriptors", "a.png 1x, b.png 2x", {"a.png", "b.png"}},
                    SrcsetCase{"NoSpaceAfterComma", "a.png 1x,b.png 2x", {"a.png", "b.png"}},
                    SrcsetCase{"CommaEndsTheUrl", "a.png,b.png", {"a.png,b.png"}},
                    SrcsetCase{"TrailingCommasOffTheUrl", "a.png,, b.png,", {"a.png", "b.png"}},
                    SrcsetCase{"CommaInParentheses", "a.png (1,2) 3x, b.png", {"a.png", "b.png"}},
                    SrcsetCase{"UnclosedParenthesis", "a.png (1, b.png", {"a.png"}},
                    SrcsetCase{"DescriptorsNotJudged",
                               "a.png 2x 2x, b.png foo, c.png 10w 2x",
                               {"a.png", "b.png", "c.png"}},
                    SrcsetCase{"AllAsciiWhiteSpace", "\ta.png\n1x\r,\fb.png", {"a.png", "b.png"}},
                    SrcsetCase{"LeadingCommas", ",,a.png", {"a.png"}},
                    SrcsetCase{"NoBreakSpaceIsNoSeparator",
                               "a\xC2\xA0"
                               "b.png",
                               {"a\xC2\xA0"
                                "b.png"}}),
    [](const testing::TestParamInfo<SrcsetCase> &row) { return row.param.name; });

TEST(CleanLinkTargetTest, TrimsControlsAndSpacesAndDropsTabsAndLineBreaks)
{
    std::string scratch;
    EXPECT_EQ(CleanLinkTarget(" \x01x y\x1f\x20", scratch), "x y");
    EXPECT_EQ(CleanLinkTarget("\ta\tb\nc\rd\n", scratch), "abcd");
    EXPECT_EQ(CleanLinkTarget("a\x0b\fb", scratch), "a\x0b\fb");
    // The length is given because the string would otherwise end at its first NUL and be empty.
    EXPECT_EQ(CleanLinkTarget(std::string("\0a\0", 3), scratch), std::string("a"));
    EXPECT_EQ(CleanLinkTarget("   ", scratch), "");
}

TEST(CleanLinkTargetTest, ViewsTheValueWhenNothingInsideGoes)
{
    std::string scratch = "untouched";
    const std::string value = "  a b  ";
    const std::string_view cleaned = CleanLinkTarget(value, scratch);
    EXPECT_EQ(cleaned, "a b");
    // Two spaces are skipped by moving the view's start, so no copy is made and the result lives
    // only as long as the value.
    EXPECT_EQ(cleaned.data(), value.data() + 2);
    EXPECT_EQ(scratch, "untouched");
}

} // namespace
} // namespace ardvane
