#pragma once
// Why a scan listed nothing: the one reason told on standard error when a
// scan's page came but gave no link, made from what the fetch and the scan
// know. The words are made here alone.

#include <cstdint>
#include <optional>
#include <string>

namespace ardvane {

// What is known about a page that gave no link.
struct NothingFoundFacts
{
    // The reply's status code; -1 for a file or a reply without a status line.
    int statusCode = -1;
    // The reply's Location and Content-Type headers as sent (ScanOutcome);
    // none for a file or a reply without them.
    std::optional<std::string> location{};
    std::optional<std::string> contentType{};
    // How many bytes the page has (the body, or the file).
    std::int64_t bodyBytes = 0;
    // Rule mode only: how many links the HTML mode would list on the same
    // page; none when they were not counted (the HTML mode itself).
    std::optional<std::int64_t> htmlLinks{};
};

// True when `contentType` names HTML: its media type (before any ";",
// blanks around it removed) is text/html or application/xhtml+xml, in any
// letter case. No type at all, or an empty one, counts as HTML: the page
// may well be one.
bool IsHtmlContentType(const std::optional<std::string> &contentType);

// The most telling reason why nothing was found, as one sentence without a
// full stop (the caller ends it), anything in it that could be a password
// hidden (RedactAddress). The first that applies, in this order, is given:
//   1. a 301, 302, 303, 307 or 308 with a non-empty Location:
//        The reply was 301, a redirection: it points to "<Location>"; --follow follows it
//   2. any other status that is no 2xx (a 3xx without a Location among them):
//        The reply was 404, not the page
//   3. a page of no bytes:
//        The page is empty
//   4. a content type that is not HTML (IsHtmlContentType):
//        The page is "application/pdf", not HTML
//   5. in rule mode, links the rule does not match:
//        312 links are written in forms the rule does not match; --html lists them
//        1 link is written in a form the rule does not match; --html lists it
//   6. otherwise:
//        The page has no links
// The reply's own state comes before the page's content: a redirection or an
// error page is not the page that was asked for, and whatever it holds says
// less than that.
std::string NothingFoundReason(const NothingFoundFacts &facts);

} // namespace ardvane
