/*
 * Runs small HTML pages through ScanHtmlLinks and compares what the handler receives with the
 * expected finds. The helper scan() copies each link into a Found and checks the summary's count,
 * so that the tests compare plain values. Three parameterized fixtures cover targets, line numbers
 * and anchor texts, each with its own row type. The separate tests after them cover options, row
 * selection, srcset splitting, base hrefs, offsets, exceptions from the handler and very long
 * pages, and call ScanHtmlLinks directly where the summary, the offset or the handler itself
 * matters.
 */
#include "core/html/htmllinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ardvane {
namespace {

using namespace std::string_literals; // pages with NUL bytes

// A copy of one HtmlLink that owns its strings, so that finds can be collected during the scan and
// compared after it. The offset is left out and has a test of its own.
struct Found
{
    std::string tag;
    std::string attribute;
    std::string target;
    // Counts from 1; it is 0 when the scan runs with lineNumbers off.
    std::size_t line = 0;
    // No value and an empty string differ: the first means that no text was given, as for an area,
    // the second that an anchor has nothing in it.
    std::optional<std::string> text;

    // Compares all five members, so two lists of finds are equal only if tags, attributes,
    // targets, lines and texts agree in the same order.
    bool operator==(const Found &) const = default;
};

// gtest finds this by argument-dependent lookup when an assertion fails, so it must stay in the
// namespace of Found. Without it gtest would fall back to dumping the object's bytes.
void PrintTo(const Found &found, std::ostream *out)
{
    *out << found.tag << " " << found.attribute << "=\"" << found.target << "\" line "
         << found.line;
    // An anchor with empty text still prints its pair of quotes, which tells it from a find
    // without text.
    if (found.text)
        *out << " text \"" << *found.text << "\"";
}

// With no options given this is the default scan: a and area hrefs, with line numbers and without
// link texts.
std::vector<Found> scan(std::string_view page, const HtmlLinkOptions &options = {})
{
    std::vector<Found> finds;
    const HtmlScanSummary summary = ScanHtmlLinks(page, options, [&](const HtmlLink &link) {
        // Everything is copied here, inside the handler, so no Found depends on what the link
        // refers to once the call is over. The text needs the explicit optional type because both
        // branches of the conditional must convert to one type.
        finds.push_back(Found{std::string(link.tag), std::string(link.attribute),
                              std::string(link.target), link.line,
                              link.text ? std::optional<std::string>(*link.text) : std::nullopt});
    });
    // Checked on every scan made through this helper, so each row of the tables also tests that
    // the summary counts exactly the calls of the handler.
    EXPECT_EQ(summary.links, finds.size());
    return finds;
}

// Drops all but the targets, for tests in which tag, attribute and line don't matter. Order and
// duplicates are kept.
std::vector<std::string> targetsOf(const std::vector<Found> &finds)
{
    std::vector<std::string> targets;
    for (const Found &found : finds)
        targets.push_back(found.target);
    return targets;
}

// A page and the a/area targets that the default scan reports, in order.
struct TargetCase
{
    const char *name;
    // A std::string, so that a row can hold NUL bytes through the s suffix; a plain literal would
    // be cut at the first NUL.
    std::string page;
    // An empty list means that nothing is reported, while a list with one empty string means one
    // find with an empty target, as for an href without a value.
    std::vector<std::string> targets;
};

void PrintTo(const TargetCase &row, std::ostream *out)
{
    *out << row.name;
}

// The test name of a row: its own name.
template <class Case> std::string caseName(const testing::TestParamInfo<Case> &row)
{
    // Works for any row type with a name member. A name has to be unique only within its own
    // group, as the group's prefix is part of the full test name; UnquotedValue, for example,
    // stands in two groups.
    return row.param.name;
}

// Empty, as it only ties the row type to the test below. All groups of TargetCase rows share it,
// so a new group needs no new test body.
class TargetTest : public testing::TestWithParam<TargetCase>
{
};

// Decoding comes before cleaning: in "a&#9;b" the reference first becomes a tab, and the tab is
// then removed, which leaves "ab". Cleaning takes spaces off the ends only, so "a b" keeps its
// space, and a decoded no-break space stays even at the start.
TEST_P(TargetTest, ReportsTheTargetsInOrder)
{
    // The whole list is compared, so an extra find fails a row just as a missing one does. That is
    // why many pages hold an href "no" where no tag should be seen and a "yes" after it: the "yes"
    // shows that the scan took up again at the right place.
    EXPECT_EQ(targetsOf(scan(GetParam().page)), GetParam().targets);
}

// How attributes are written.
INSTANTIATE_TEST_SUITE_P(
    Attributes, TargetTest,
    testing::Values(
        TargetCase{"DoubleQuotes", R"(<a href="one.html">)", {"one.html"}},
        TargetCase{"SingleQuotes", R"(<a href='two.html'>)", {"two.html"}},
        TargetCase{"NoQuotes", R"(<a href=three.html>)", {"three.html"}},
        TargetCase{"UnquotedEndsAtWhiteSpace", "<a href=a.html\ttitle=x>", {"a.html"}},
        TargetCase{"UnquotedKeepsQuotesAndEquals", R"(<a href=a"b'c=d`e>)", {R"(a"b'c=d`e)"}},
        TargetCase{"UnquotedKeepsSlash", R"(<a href=x/>)", {"x/"}},
        TargetCase{"QuotedThenSelfClosing", R"(<a href="x"/>)", {"x"}},
        TargetCase{"WhiteSpaceAroundEquals",
                   "<a href = \"x\"><a href\n=\n'y'><a href\t=\tz>",
                   {"x", "y", "z"}},
        TargetCase{"NamesInAnyCase", R"(<A HREF="x"><a HrEf=y><AREA Href=z>)", {"x", "y", "z"}},
        TargetCase{"OtherAttributesFirst", R"(<a class="c" data-x='>' id=i href="x">)", {"x"}},
        TargetCase{"QuotedGreaterThanInValue", R"(<a href="a>b">)", {"a>b"}},
        TargetCase{"RepeatedAttributeFirstWins", R"(<a href="first" href="second">)", {"first"}},
        TargetCase{"RepeatedInOtherCase", R"(<a HREF=first href=second>)", {"first"}},
        TargetCase{"RepeatedFirstWinsWhenEmpty", R"(<a href href=second>)", {""}},
        TargetCase{"AttributeWithoutValue", R"(<a href>)", {""}},
        TargetCase{"EqualsThenEnd", R"(<a href=>)", {""}},
        TargetCase{"SimilarNamesAreOthers", R"(<a hrefx=1 xhref=2 href-=3 href=4>)", {"4"}},
        TargetCase{"EqualsStartsAName", R"(<a =href=no href=yes>)", {"yes"}},
        TargetCase{"NoSpaceAfterQuotedValue", R"(<a title="t"href="x">)", {"x"}},
        TargetCase{"SlashSeparatesAttributes", R"(<a/href=x><a / href="y">)", {"x", "y"}},
        TargetCase{"QuoteInsideAName", R"(<a x"href=no href=yes>)", {"yes"}},
        TargetCase{"LessThanInsideATag", R"(<a <a href=x><a href=y<b>)", {"x", "y<b"}},
        TargetCase{"EndTagAttributesIgnored", R"(</a href="no"><a href=yes>)", {"yes"}},
        TargetCase{"OnlyAAndAreaByDefault", R"(<link href=l><img src=i><area href=y>)", {"y"}},
        TargetCase{"OtherTagNames", R"(<ab href=1><a1 href=2><abbr href=3><b href=4>)", {}},
        TargetCase{"NulInTagName", "<a\0 href=x>"s, {}},
        TargetCase{"NulInAttributeName", "<a h\0ref=no href=yes>"s, {"yes"}},
        TargetCase{"NulInValue", "<a href=\"a\0b\">"s, {"a\xEF\xBF\xBD"s + "b"}},
        TargetCase{"BytesAboveAsciiKept", "<a href=\"\xFF\xC3\xA9\">", {"\xFF\xC3\xA9"}}),
    caseName<TargetCase>);

// A tag that the page's end cuts off is dropped.
INSTANTIATE_TEST_SUITE_P(UnfinishedTags, TargetTest,
                         testing::Values(TargetCase{"TagName", "<a href=x>ok<a", {"x"}},
                                         TargetCase{"AttributeName", "<a hr", {}},
                                         TargetCase{"AfterName", "<a href ", {}},
                                         TargetCase{"BeforeValue", "<a href= ", {}},
                                         TargetCase{"DoubleQuotedValue", "<a href=\"y", {}},
                                         TargetCase{"SingleQuotedValue", "<a href='y>", {}},
                                         TargetCase{"UnquotedValue", "<a href=y", {}},
                                         TargetCase{"AfterValue", "<a href=\"y\"", {}},
                                         TargetCase{"AfterSlash", "<a href=\"y\"/", {}},
                                         TargetCase{"LessThanAtEnd", "<a href=x><", {"x"}}),
                         caseName<TargetCase>);

// Character references in attribute values.
INSTANTIATE_TEST_SUITE_P(
    References, TargetTest,
    testing::Values(
        TargetCase{"Amp", R"(<a href="?a=1&amp;b=2">)", {"?a=1&b=2"}},
        TargetCase{"LegacyBeforeEqualsStays", R"(<a href="?x=1&copy=2">)", {"?x=1&copy=2"}},
        TargetCase{"LegacyBeforeLetterStays", R"(<a href="?x&copyright">)", {"?x&copyright"}},
        TargetCase{"LegacyBeforeDigitStays", R"(<a href="&amp1">)", {"&amp1"}},
        TargetCase{"LegacyBeforeOtherDecodes", R"(<a href="a&copy.b&amp/">)", {"a\xC2\xA9.b&/"}},
        TargetCase{"LegacyAtValueEnd", R"(<a href="x&amp"><a href=y&amp>)", {"x&", "y&"}},
        TargetCase{"SemicolonAlwaysDecodes", R"(<a href="&copy;=&amp;x">)", {"\xC2\xA9=&x"}},
        TargetCase{"NotLegacyNeedsSemicolon", R"(<a href="&hellip">)", {"&hellip"}},
        TargetCase{"LongestName", R"(<a href="&notin;">)", {"\xE2\x88\x89"}},
        TargetCase{"LegacyPrefixOfLongerName", R"(<a href="&notit;">)", {"&notit;"}},
        TargetCase{"TwoCodePoints", R"(<a href="&nGt;">)", {"\xE2\x89\xAB\xE2\x83\x92"}},
        TargetCase{"NamesAreCaseSensitive", R"(<a href="&AMP;&Amp;">)", {"&&Amp;"}},
        TargetCase{"UnknownName", R"(<a href="&bogus;&;& x">)", {"&bogus;&;& x"}},
        TargetCase{"Decimal", R"(<a href="&#65;&#0066">)", {"AB"}},
        TargetCase{"Hex", R"(<a href="&#x41;&#X42;&#x43">)", {"ABC"}},
        TargetCase{"NumericWithoutDigits", R"(<a href="&#;&#x;&#xg&#a">)", {"&#;&#x;&#xg&#a"}},
        TargetCase{"NumericZero", R"(<a href="&#0;">)", {"\xEF\xBF\xBD"}},
        TargetCase{"NumericTooLarge",
                   R"(<a href="&#x110000;&#99999999999999999999;">)",
                   {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
        TargetCase{
            "NumericSurrogate", R"(<a href="&#xD800;&#xdfff;">)", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
        TargetCase{"NumericWindows1252", R"(<a href="&#128;&#x9F;">)", {"\xE2\x82\xAC\xC5\xB8"}},
        TargetCase{"NumericWindows1252Hole", R"(<a href="&#x81;">)", {"\xC2\x81"}},
        TargetCase{"NumericSupplementary", R"(<a href="&#x1F600;">)", {"\xF0\x9F\x98\x80"}},
        TargetCase{"UnquotedValue", R"(<a href=a&amp;b&lt>)", {"a&b<"}}),
    caseName<TargetCase>);

// Comments, doctypes and other markup that holds no tags.
INSTANTIATE_TEST_SUITE_P(
    Comments, TargetTest,
    testing::Values(
        TargetCase{"HidesTags", R"(<!-- <a href=no> --><a href=yes>)", {"yes"}},
        TargetCase{"AbruptEmpty", R"(<!--><a href=yes>)", {"yes"}},
        TargetCase{"AbruptDash", R"(<!---><a href=yes>)", {"yes"}},
        TargetCase{"FourDashes", R"(<!----><a href=yes>)", {"yes"}},
        TargetCase{"BangEnd", R"(<!-- x --!><a href=yes>)", {"yes"}},
        TargetCase{"DashesInside", R"(<!-- a -- b -> <a href=no> --><a href=yes>)", {"yes"}},
        TargetCase{"BangDashIsNoEnd", R"(<!-- --!-> <a href=no> --><a href=yes>)", {"yes"}},
        TargetCase{"NoNesting", R"(<!-- <!-- --><a href=yes> -->)", {"yes"}},
        TargetCase{"DashBangIsNoEnd", R"(<!---!><a href=no>-->)", {}},
        TargetCase{"Unclosed", R"(<a href=one><!-- <a href=no>)", {"one"}},
        TargetCase{"Doctype", R"(<!DOCTYPE html><a href=yes>)", {"yes"}},
        TargetCase{"DoctypeEndsAtFirstGreaterThan", R"(<!doctype x "a><a href=yes>">)", {"yes"}},
        TargetCase{"ProcessingInstruction", R"(<?xml version="1.0"?><a href=yes>)", {"yes"}},
        TargetCase{"QuestionMarkHidesUpToGreaterThan", R"(<?php <a href=no> ?>)", {}},
        TargetCase{"BogusEndTag", R"(</ a href=no><a href=yes>)", {"yes"}},
        TargetCase{"CdataIsBogus", R"(<![CDATA[<a href=no]]><a href=yes>)", {"yes"}},
        TargetCase{"SingleDashIsBogus", R"(<!-<a href=no><a href=yes>)", {"yes"}},
        TargetCase{"EmptyEndTag", R"(</><a href=yes>)", {"yes"}},
        TargetCase{"StrayLessThan", R"(1 < 2 <3 <> <=a <a href=yes>)", {"yes"}},
        TargetCase{"UnclosedBogus", R"(<a href=one><!x <a href=no)", {"one"}}),
    caseName<TargetCase>);

// Elements whose text is read as text up to their end tag.
INSTANTIATE_TEST_SUITE_P(
    RawText, TargetTest,
    testing::Values(
        TargetCase{"Script", R"(<script>w("<a href=no>")</script><a href=yes>)", {"yes"}},
        TargetCase{"ScriptEndTagInAnyCase", R"(<script><a href=no></SCRIPT><a href=yes>)", {"yes"}},
        TargetCase{"ScriptEndTagNeedsItsEnd",
                   R"(<script></scriptx><a href=no></script ><a href=yes>)",
                   {"yes"}},
        TargetCase{
            "ScriptEndTagAttributes", R"(<script></script x="><a href=no>"><a href=yes>)", {"yes"}},
        TargetCase{"ScriptSelfClosing", R"(<script/><a href=no></script><a href=yes>)", {"yes"}},
        TargetCase{
            "ScriptSrcStillRaw", R"(<script src=s><a href=no></script><a href=yes>)", {"yes"}},
        TargetCase{"EscapeKeepsEndTag", R"(<script><!--</script><a href=yes>)", {"yes"}},
        TargetCase{"DoubleEscapeHidesEndTag",
                   R"(<script><!--<script></script><a href=no>--></script><a href=yes>)",
                   {"yes"}},
        TargetCase{"DoubleEscapeEndedByDashes",
                   R"(<script><!--<script>--></script><a href=yes>)",
                   {"yes"}},
        TargetCase{
            "DoubleEscapeNeedsDelimiter", R"(<script><!--<scripts></script><a href=yes>)", {"yes"}},
        TargetCase{"AbruptEscapeEnds", R"(<script><!--><script></script><a href=yes>)", {"yes"}},
        TargetCase{"EscapeEndedBeforeScriptTag",
                   R"(<script><!-- --><script></script><a href=yes>)",
                   {"yes"}},
        TargetCase{"SplitDashesDoNotEnd",
                   R"(<script><!--<script>- -></script><a href=no>--></script><a href=yes>)",
                   {"yes"}},
        TargetCase{"UnclosedScript", R"(<a href=one><script><a href=no>)", {"one"}},
        TargetCase{"Style", R"(<style><a href=no></style><a href=yes>)", {"yes"}},
        TargetCase{"StyleIgnoresComments", R"(<style><!--</style><a href=yes>-->)", {"yes"}},
        TargetCase{
            "OtherEndTagsDoNotEnd", R"(<style></script><a href=no></style><a href=yes>)", {"yes"}},
        TargetCase{"Xmp", R"(<xmp><a href=no></xmp><a href=yes>)", {"yes"}},
        TargetCase{"Iframe", R"(<iframe><a href=no></iframe><a href=yes>)", {"yes"}},
        TargetCase{"Noembed", R"(<noembed><a href=no></noembed><a href=yes>)", {"yes"}},
        TargetCase{"Noframes", R"(<noframes><a href=no></noframes><a href=yes>)", {"yes"}},
        TargetCase{"Noscript", R"(<noscript><a href=no></noscript><a href=yes>)", {"yes"}},
        TargetCase{"Textarea", R"(<textarea><a href=no></textarea><a href=yes>)", {"yes"}},
        TargetCase{"Title", R"(<TITLE><a href=no></title><a href=yes>)", {"yes"}},
        TargetCase{"RawTextToTheEnd", R"(<title><a href=no></title)", {}},
        TargetCase{"Plaintext", R"(<a href=one><plaintext></plaintext><a href=no>)", {"one"}},
        TargetCase{"TemplateIncluded", R"(<template><a href=yes></template>)", {"yes"}},
        TargetCase{"EndTagFirstIsNoSwitch", R"(</script><a href=yes>)", {"yes"}}),
    caseName<TargetCase>);

// What is taken off a value before it is reported.
INSTANTIATE_TEST_SUITE_P(
    Cleaning, TargetTest,
    testing::Values(
        TargetCase{"LeadingAndTrailingSpace", "<a href=\"  x.html \n\">", {"x.html"}},
        TargetCase{"TabsAndLineBreaksInside", "<a href=\"a\tb\nc\r\nd\re\">", {"abcde"}},
        TargetCase{"OtherSpacesInsideKept", "<a href=\"a b\fc\">", {"a b\fc"}},
        TargetCase{"ControlsAtTheEnds", "<a href=\"\x01x\x1f\">", {"x"}},
        TargetCase{
            "DecodedTabsAndLineBreaks", R"(<a href="a&#9;b&Tab;c&NewLine;d&#13;e">)", {"abcde"}},
        TargetCase{"DecodedSpacesAtTheEnds", R"(<a href="&#32;x&#x20;">)", {"x"}},
        TargetCase{"NoBreakSpaceKept", R"(<a href="&nbsp;x">)", {"\xC2\xA0x"}},
        TargetCase{"NothingLeft", R"(<a href="  ">)", {""}}),
    caseName<TargetCase>);

// Line numbers: of the tag's "<", counting LF, CR and CR LF as one line end each.
struct LineCase
{
    const char *name;
    std::string page;
    // One entry for each reported tag, so the pages hold only a tags with a single href.
    std::vector<std::size_t> lines;
};

void PrintTo(const LineCase &row, std::ostream *out)
{
    *out << row.name;
}

class LineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(LineTest, GivesTheLineOfEachTag)
{
    std::vector<std::size_t> lines;
    // The range is the vector returned by scan(), whose life the loop extends to its end.
    for (const Found &found : scan(GetParam().page))
        lines.push_back(found.line);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(
        LineCase{"FirstLine", "<a href=x>", {1}}, LineCase{"LineFeeds", "\n\n<a href=x>", {3}},
        LineCase{"CarriageReturns", "\r\r<a href=x>", {3}},
        LineCase{"CrLf", "\r\n\r\n<a href=x>", {3}}, LineCase{"LfCrIsTwo", "\n\r<a href=x>", {3}},
        LineCase{"MixedBetweenFinds",
                 "<a href=x>\r\n<a href=y>\r<a href=z>\n\r\n<a href=w>",
                 {1, 2, 3, 5}},
        LineCase{"CrLfSplitByATag", "\r<a href=x>\n<a href=y>", {2, 3}},
        LineCase{"TagOverLines", "<a\nhref=x\n>\n<a href=y>", {1, 4}},
        LineCase{"LinesInsideOtherMarkup",
                 "<!--\n\n--><script>\n</script>\n<a title='\n'\nhref=x>",
                 {5}},
        LineCase{"SameLine", "<a href=x><a href=y>", {1, 1}},
        LineCase{
            "LongLines", std::string(100, '\n') + std::string(1000, 'x') + "<a href=x>", {101}},
        // Long stretches between finds, with CR LF pairs at every alignment:
        // "a\r\nb\rc\n" has three line ends in seven bytes; the lone "\r"
        // after y pairs with the first of the LFs.
        LineCase{"ManyLinesBetweenFinds",
                 [] {
                     // A lambda called on the spot, because the page is built with a loop and the
                     // row needs an expression.
                     std::string page = "<a href=x>";
                     for (int i = 0; i < 3000; ++i)
                         page += "a\r\nb\rc\n";
                     // The CR and the first LF make one line end and the other 4999 LFs one each,
                     // then the closing CR LF adds one more: 9001 + 5000 + 1 = 14002.
                     return page + "<a href=y>\r" + std::string(5000, '\n') + "\r\n<a href=z>";
                 }(),
                 {1, 9001, 14002}}),
    caseName<LineCase>);

// Link texts, asked for with HtmlLinkOptions::linkText.
struct TextCase
{
    const char *name;
    std::string page;
    // No value stands for a find that isn't an anchor. An anchor without an href isn't a find and
    // gets no entry, though it still ends the text of the anchor before it.
    std::vector<std::optional<std::string>> texts; // of the finds, in order
};

void PrintTo(const TextCase &row, std::ostream *out)
{
    *out << row.name;
}

class LinkTextTest : public testing::TestWithParam<TextCase>
{
};

// Text is decoded, then runs of white space shrink to one space and the ends are trimmed. A
// no-break space isn't white space here, so "b&nbsp;" keeps it at the end.
TEST_P(LinkTextTest, GivesTheTextOfEachAnchor)
{
    HtmlLinkOptions options;
    // All rows are selected so that a find other than a link, such as an img src, can turn up
    // inside an anchor.
    options.selection = HtmlLinkSelection::All();
    options.linkText = true;
    std::vector<std::optional<std::string>> texts;
    for (const Found &found : scan(GetParam().page, options))
        texts.push_back(found.text);
    EXPECT_EQ(texts, GetParam().texts);
}

// References follow the rules for text, not those for attributes: "&copy=1" decodes here but stays
// as it is in an href. In FindsInsideFollowTheAnchor the anchor is reported before the img inside
// it, although its text "t" comes after the img, so finds inside an anchor reach the handler only
// after the anchor. A NUL is dropped in ordinary text but becomes U+FFFD in a textarea, and after
// plaintext neither references nor tags are recognized.
INSTANTIATE_TEST_SUITE_P(
    Texts, LinkTextTest,
    testing::Values(
        TextCase{"UpToTheEndTag", "<a href=x>Hello <b>world</b></a> after", {"Hello world"}},
        TextCase{"UpToTheNextAnchor", "<a href=x>one<a href=y>two</a>", {"one", "two"}},
        TextCase{"AnAnchorWithoutHrefEndsIt", "<a href=x>one<a name=n>two</a>", {"one"}},
        TextCase{"ToThePageEnd", "<a href=x> tail  ", {"tail"}},
        TextCase{"UnfinishedEndTagIsDropped", "<a href=x>abc</a", {"abc"}},
        TextCase{"Empty", "<a href=x></a>", {""}},
        TextCase{"WhiteSpaceCollapsed", "<a href=x>\n  a \t\r\n b\f </a>", {"a b"}},
        TextCase{"ReferencesDecoded",
                 "<a href=x>&amp; &lt;&copy &notit; &#65;&copy=1</a>",
                 {"& <\xC2\xA9 \xC2\xACit; A\xC2\xA9=1"}},
        TextCase{"DecodedSpacesCollapse", "<a href=x>&#32;a&#9;&#10;b&nbsp;</a>", {"a b\xC2\xA0"}},
        TextCase{"CommentsLeftOut", "<a href=x>a<!-- b -->c<!x>d</a>", {"acd"}},
        TextCase{"ScriptAndStyleLeftOut",
                 "<a href=x>a<script>b</script>c<style>d</style>e</a>",
                 {"ace"}},
        TextCase{"EndTagInScriptDoesNotEnd", "<a href=x>a<script></a></script>b</a>c", {"ab"}},
        TextCase{"TitleAndTextareaKept",
                 "<a href=x>a<title>b&amp;</title><textarea>c</textarea>",
                 {"ab&c"}},
        TextCase{"NulDropped", "<a href=x>a\0b</a>"s, {"ab"}},
        TextCase{
            "NulInTextareaReplaced", "<a href=x><textarea>\0</textarea></a>"s, {"\xEF\xBF\xBD"}},
        TextCase{"PlaintextIsText", "<a href=x>a<plaintext>&amp;</a>", {"a&amp;</a>"}},
        TextCase{"StrayLessThanIsText", "<a href=x>1 < 2 </ x></a>", {"1 < 2"}},
        TextCase{"FindsInsideFollowTheAnchor", "<a href=x><img src=i>t</a>", {"t", std::nullopt}},
        TextCase{"AreaHasNone", "<area href=x>text", {std::nullopt}}),
    caseName<TextCase>);

TEST(HtmlLinksTest, NoLinkTextUnlessAskedFor)
{
    const std::vector<Found> finds = scan("<a href=x>text</a>");
    // An ASSERT, because the next line reads finds[0] and must not run on an empty list.
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_FALSE(finds[0].text.has_value());
}

// Collecting text may change neither which finds are reported nor their order, even though finds
// inside an anchor have to wait for its text.
TEST(HtmlLinksTest, LinkTextLeavesTheFindsAsTheyAre)
{
    // Gives seven finds: four a hrefs and area hrefs, one img src and two srcset URLs. The end tag
    // inside the script must not end the second anchor, and the last anchor has no end tag at all.
    const std::string page = "<a href=1>a<img src=i srcset='j 1x, k 2x'><a href=2><script></a>"
                             "</script>b</a><area href=3><a href=4>";
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    std::vector<Found> without = scan(page, options);
    options.linkText = true;
    std::vector<Found> with = scan(page, options);
    ASSERT_EQ(with.size(), 7u);
    // The texts are the one permitted difference; without the reset the anchors would never
    // compare equal.
    for (Found &found : with)
        found.text.reset();
    EXPECT_EQ(with, without);
}

TEST(HtmlLinksTest, WithoutLineNumbersEveryLineIsZeroAndTheFindsStayTheSame)
{
    const std::string page = "<a href=1>\n<img src=i>\r\n<a\nhref=2>\r<area href=3>";
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    std::vector<Found> with = scan(page, options);
    options.lineNumbers = false;
    const std::vector<Found> without = scan(page, options);
    ASSERT_EQ(with.size(), 4u);
    // Shows that the first scan did count lines; otherwise the comparison below could pass with
    // zeros on both sides.
    EXPECT_EQ(with[3].line, 5u);
    for (Found &found : with) {
        found.line = 0;
    }
    EXPECT_EQ(without, with);
}

// Every row of the table, one tag each.
TEST(HtmlLinksTest, EveryRowOfTheTable)
{
    // Targets run from "a" to "x" in the order of the table, also within a tag, as finds come in
    // the order of the page. A new table row needs a tag at the same place here and the letters
    // after it moved on. The script and the iframe are closed because their content is read as
    // text and would otherwise swallow the tags after them.
    const std::string page = R"(<a href=a><area href=b><link href=c><img src=d srcset="e 1x">
<script src=f></script><iframe src=g></iframe><frame src=h><source src=i srcset=j>
<embed src=k><video src=l poster=m><audio src=n><track src=o><input src=p formaction=q>
<button formaction=r><form action=s><object data=t><blockquote cite=u><q cite=v><ins cite=w>
<del cite=x>)";
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    const std::vector<Found> finds = scan(page, options);
    const std::vector<HtmlLinkAttribute> &table = HtmlLinkTable();
    // Stops the test when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(finds.size(), table.size());
    for (std::size_t row = 0; row < table.size(); ++row) {
        EXPECT_EQ(finds[row].tag, table[row].tag) << "row " << row;
        EXPECT_EQ(finds[row].attribute, table[row].attribute) << "row " << row;
        // Row 0 expects "a" and row 2 "c", so a target reported for the wrong attribute shows up
        // even when the counts agree.
        EXPECT_EQ(finds[row].target, std::string(1, static_cast<char>('a' + row)));
    }
}

// The order is that of the tag as written, not that of the table: this img has its srcset first,
// so both srcset URLs come before the src. The second SRC is a repeat in other case and is
// ignored.
TEST(HtmlLinksTest, FindsOfOneTagInTheOrderOfItsAttributes)
{
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::None();
    // Tag names are matched in any case, and one call selects all rows of the tag, here both src
    // and srcset.
    ASSERT_TRUE(options.selection.AddTag("IMG"));
    ASSERT_TRUE(options.selection.AddTag("video"));
    const std::vector<Found> finds = scan(
        R"(<img srcset="s1 1x, s2 2x" src="s0" SRC=no><video poster=p src=v><a href=x>)", options);
    // The a href at the end of the page is absent because the selection started from None.
    const std::vector<Found> expected = {{"img", "srcset", "s1", 1, std::nullopt},
                                         {"img", "srcset", "s2", 1, std::nullopt},
                                         {"img", "src", "s0", 1, std::nullopt},
                                         {"video", "poster", "p", 1, std::nullopt},
                                         {"video", "src", "v", 1, std::nullopt}};
    EXPECT_EQ(finds, expected);
}

// A URL runs up to white space, and commas at its end are taken off: "c.png,," gives "c.png",
// while the comma inside "e,f.png" stays. After a URL and its descriptor a comma starts the next
// candidate even without a space, as in "1x,b.png", but not inside parentheses, as in "(x,y)".
// References are decoded as in other values, so the last URL is "g&.png".
TEST(HtmlLinksTest, SrcsetSplitIntoItsUrls)
{
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::None();
    options.selection.AddTag("source");
    const std::vector<Found> finds = scan(
        "<source srcset=\" a.png 1x,b.png 2x,c.png,, d.png (x,y) 3x, e,f.png,\n&#x20;g&amp;.png\">",
        options);
    EXPECT_EQ(targetsOf(finds),
              (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "e,f.png", "g&.png"}));
}

TEST(HtmlLinksTest, SelectionByTagNames)
{
    HtmlLinkSelection selection = HtmlLinkSelection::Default();
    // An unknown tag is refused by the return value and leaves the selection as it was.
    EXPECT_FALSE(selection.AddTag("div"));
    EXPECT_EQ(selection.Rows(), HtmlLinkSelection::Default().Rows());
    // Returns the unknown name without the spaces around it. Although img comes before it and link
    // after it, neither is added.
    EXPECT_EQ(selection.AddTagList("img, bogus ,link"), "bogus");
    EXPECT_EQ(selection.Rows(), HtmlLinkSelection::Default().Rows()) << "a list with an unknown "
                                                                        "name adds nothing";
    // The empty result means success. Spaces, upper case and a comma at the end are all accepted.
    EXPECT_EQ(selection.AddTagList(" IMG,link ,"), "");
    const std::vector<HtmlLinkAttribute> &table = HtmlLinkTable();
    std::vector<std::string> selected;
    for (std::size_t row = 0; row < table.size(); ++row) {
        // Walks the table rather than the list of names, so link comes before img although the
        // list named img first.
        if (selection.Contains(row))
            selected.push_back(std::string(table[row].tag) + " " +
                               std::string(table[row].attribute));
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"a href", "area href", "link href", "img src",
                                                  "img srcset"}));
}

// A base inside a comment doesn't count, one without an href is passed over, and those after the
// first match are ignored. The value is cleaned and decoded like a link target.
TEST(HtmlLinksTest, BaseHrefIsTheFirstBaseThatHasOne)
{
    const std::string page = R"(<!-- <base href=c> --><base target=_top><a href=x>)"
                             R"(<BASE HREF=" /b/?a&amp;b "><base href=/d/>)";
    // The base is no link, so the count is 1. It stands after the link here, so a handler can't
    // know it yet; it comes with the summary, or beforehand from FirstHtmlBaseHref.
    const HtmlScanSummary summary = ScanHtmlLinks(page, {}, [](const HtmlLink &) {});
    EXPECT_EQ(summary.links, 1u);
    EXPECT_EQ(summary.baseHref, "/b/?a&b");
    EXPECT_EQ(FirstHtmlBaseHref(page), "/b/?a&b");
}

TEST(HtmlLinksTest, NoBaseHref)
{
    // In turn: no base at all, a base without an href, a base tag cut off by the end of the page,
    // and one that is mere text in an unclosed title. Both functions must agree on each.
    for (const char *page : {"<a href=x>", "<base>", "<base href=/x", "<title><base href=/x>"}) {
        EXPECT_FALSE(ScanHtmlLinks(page, {}, [](const HtmlLink &) {}).baseHref) << page;
        EXPECT_FALSE(FirstHtmlBaseHref(page)) << page;
    }
}

TEST(HtmlLinksTest, OffsetIsThatOfTheTag)
{
    std::vector<std::size_t> offsets;
    ScanHtmlLinks("ab<a href=x>\n<AREA href=y>", {},
                  [&](const HtmlLink &link) { offsets.push_back(link.offset); });
    // Byte offsets of each tag's start, counted from 0: two bytes come before the first tag, and
    // its ten bytes and the line feed put the second at 2 + 10 + 1 = 13.
    EXPECT_EQ(offsets, (std::vector<std::size_t>{2, 13}));
}

// The exception passes through ScanHtmlLinks to the caller, and the handler isn't called again, so
// the third link is never seen. A handler can use this to stop early.
TEST(HtmlLinksTest, AnExceptionFromTheHandlerEndsTheScan)
{
    int calls = 0;
    const auto handler = [&](const HtmlLink &) {
        if (++calls == 2)
            throw std::runtime_error("enough");
    };
    EXPECT_THROW(ScanHtmlLinks("<a href=1><a href=2><a href=3>", {}, handler), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

// Pages of the shapes that make a careless tokenizer slow, checked here for
// their finds (their speed is the benchmark's business).
TEST(HtmlLinksTest, HostileShapes)
{
    const std::size_t n = 200000;
    // No "<" here is followed by a letter, so each one is plain text.
    EXPECT_TRUE(scan(std::string(n, '<')).empty());
    // The dashes never meet a ">", so the comment stays open to the end and hides the tag. The two
    // script pages below likewise never reach an end tag.
    EXPECT_TRUE(scan("<!--" + std::string(n, '-') + "<a href=x>").empty());
    EXPECT_TRUE(scan("<script>" + std::string(n, '<') + "<a href=x>").empty());
    EXPECT_TRUE(scan("<script><!--<script>" + std::string(n, '-') + "<a href=x>").empty());
    // The quote is never closed, so the whole rest of the page belongs to one unfinished tag,
    // which is dropped.
    EXPECT_TRUE(scan("<a href=\"" + std::string(n, '&') + "<a href=x>").empty());
    // With the quote closed, each "&" is followed by no name and stands for itself.
    EXPECT_EQ(scan("<a href=\"" + std::string(n, '&') + "\">")[0].target, std::string(n, '&'));
    std::string manyTags;
    // 50000 anchors without end tags, each ended by the next one.
    for (std::size_t i = 0; i < n / 4; ++i)
        manyTags += "<a href=x>";
    EXPECT_EQ(scan(manyTags).size(), n / 4);
    HtmlLinkOptions withText;
    withText.linkText = true;
    // The last anchor alone gets the long text, which runs to the end of the page; those before it
    // have empty texts.
    const std::vector<Found> texts = scan(manyTags + std::string(n, 'z'), withText);
    ASSERT_EQ(texts.size(), n / 4);
    EXPECT_EQ(texts.back().text, std::string(n, 'z'));
}

} // namespace
} // namespace ardvane
