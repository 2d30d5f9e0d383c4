// The reason told when a scan lists nothing: one sentence for each state a
// page can be in, and the most telling one when several hold at once.

#include "scan/emptyreason.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace ardvane {
namespace {

struct ReasonRow
{
    const char *name;
    NothingFoundFacts facts;
    std::string reason;
};

void PrintTo(const ReasonRow &row, std::ostream *out)
{
    *out << row.name;
}

class Reasons : public ::testing::TestWithParam<ReasonRow>
{
};

TEST_P(Reasons, InTheWordsTheUserReads)
{
    EXPECT_EQ(NothingFoundReason(GetParam().facts), GetParam().reason);
}

std::string rowName(const ::testing::TestParamInfo<ReasonRow> &row)
{
    return row.param.name;
}

const std::string kMoved = "The reply was 301, a redirection: it points to \"https://b.test/\"; "
                           "--follow follows it";

INSTANTIATE_TEST_SUITE_P(
    EachReason, Reasons,
    ::testing::Values(
        ReasonRow{"Redirection",
                  {.statusCode = 301, .location = "https://b.test/", .bodyBytes = 120},
                  kMoved},
        ReasonRow{"RedirectionPasswordHidden",
                  {.statusCode = 307, .location = "http://me:pw@b.test/x", .bodyBytes = 0},
                  "The reply was 307, a redirection: it points to \"http://me:****@b.test/x\"; "
                  "--follow follows it"},
        ReasonRow{"RelativeLocationAsSent",
                  {.statusCode = 302, .location = "/login?next=%2F"},
                  "The reply was 302, a redirection: it points to \"/login?next=%2F\"; "
                  "--follow follows it"},
        ReasonRow{"ErrorStatus",
                  {.statusCode = 404, .bodyBytes = 900},
                  "The reply was 404, not the page"},
        ReasonRow{"ServerError", {.statusCode = 503}, "The reply was 503, not the page"},
        // A redirection without somewhere to go, or of a kind that is not
        // followed, is a status like any other.
        ReasonRow{"MovedWithoutLocation",
                  {.statusCode = 301, .bodyBytes = 10},
                  "The reply was 301, not the page"},
        ReasonRow{"MovedToNowhere",
                  {.statusCode = 302, .location = "", .bodyBytes = 10},
                  "The reply was 302, not the page"},
        ReasonRow{"NotModifiedWithLocation",
                  {.statusCode = 304, .location = "http://b.test/"},
                  "The reply was 304, not the page"},
        ReasonRow{"EmptyBody", {.statusCode = 200, .bodyBytes = 0}, "The page is empty"},
        ReasonRow{"EmptyFile", {.statusCode = -1, .bodyBytes = 0}, "The page is empty"},
        ReasonRow{"Pdf",
                  {.statusCode = 200, .contentType = "application/pdf", .bodyBytes = 5000},
                  "The page is \"application/pdf\", not HTML"},
        ReasonRow{"TypeWithoutItsParameters",
                  {.statusCode = 200, .contentType = " text/plain ; charset=utf-8", .bodyBytes = 5},
                  "The page is \"text/plain\", not HTML"},
        ReasonRow{
            "RuleMissesLinks",
            {.statusCode = 200, .contentType = "text/html", .bodyBytes = 9000, .htmlLinks = 312},
            "312 links are written in forms the rule does not match; --html lists them"},
        ReasonRow{"RuleMissesOneLink",
                  {.statusCode = 200, .bodyBytes = 40, .htmlLinks = 1},
                  "1 link is written in a form the rule does not match; --html lists it"},
        ReasonRow{"NoLinksInRuleMode",
                  {.statusCode = 200, .bodyBytes = 40, .htmlLinks = 0},
                  "The page has no links"},
        ReasonRow{
            "NoLinksInHtmlMode", {.statusCode = 200, .bodyBytes = 40}, "The page has no links"},
        ReasonRow{"FileWithoutLinks", {.bodyBytes = 40}, "The page has no links"},
        ReasonRow{"OtherSuccess",
                  {.statusCode = 203, .contentType = "text/html", .bodyBytes = 40},
                  "The page has no links"}),
    rowName);

// Where several reasons hold, the reply's own state comes first, then an
// empty page, then its type, then what the rule misses.
INSTANTIATE_TEST_SUITE_P(
    MostTellingFirst, Reasons,
    ::testing::Values(
        ReasonRow{"RedirectionBeforeEverything",
                  {.statusCode = 301,
                   .location = "https://b.test/",
                   .contentType = "application/pdf",
                   .bodyBytes = 0,
                   .htmlLinks = 3},
                  kMoved},
        ReasonRow{"ErrorBeforeEmptyAndType",
                  {.statusCode = 500, .contentType = "text/plain", .bodyBytes = 0},
                  "The reply was 500, not the page"},
        ReasonRow{"EmptyBeforeType",
                  {.statusCode = 200, .contentType = "image/png", .bodyBytes = 0},
                  "The page is empty"},
        ReasonRow{"TypeBeforeMissedLinks",
                  {.statusCode = 200, .contentType = "text/plain", .bodyBytes = 80, .htmlLinks = 2},
                  "The page is \"text/plain\", not HTML"}),
    rowName);

// The types that count as HTML: the media type alone, in any letter case;
// none given, or an empty one, may be HTML too.
TEST(HtmlContentType, MediaTypeInAnyCase)
{
    const struct
    {
        std::optional<std::string> type;
        bool html;
    } rows[] = {
        {std::nullopt, true},
        {"", true},
        {" ; charset=utf-8", true},
        {"text/html", true},
        {"TEXT/HTML; charset=windows-1254", true},
        {"\ttext/html ;", true},
        {"application/xhtml+xml", true},
        {"Application/XHTML+XML;charset=utf-8", true},
        {"text/plain", false},
        {"text/htmlx", false},
        {"application/xml", false},
        {"text/html-sandboxed", false},
        {"application/pdf; text/html", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type.value_or("(none)"));
        EXPECT_EQ(IsHtmlContentType(row.type), row.html);
    }
}

} // namespace
} // namespace ardvane
