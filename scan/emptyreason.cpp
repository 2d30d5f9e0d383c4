/*
 * Turns what is known about a page that gave no link into one sentence, through early returns
 * where the first match wins. Later checks lean on earlier ones having failed, so their order
 * matters. The HTML test and the message that quotes another type share one helper, so both see
 * the same trimmed value.
 */
#include "scan/emptyreason.h"

#include "core/base/asciicase.h"
#include "core/http/httpaddress.h"
#include "core/http/redirectstatus.h"

#include <string_view>

namespace ardvane {

namespace {

std::string_view withoutBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Blank or empty text ends here: substr would throw std::out_of_range for a start of npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The media type of a Content-Type value, parameters such as charset left
// out.
std::string_view mediaType(std::string_view contentType)
{
    return withoutBlanks(contentType.substr(0, contentType.find(';')));
}

} // namespace

bool IsHtmlContentType(const std::optional<std::string> &contentType)
{
    if (!contentType)
        return true;
    const std::string_view type = mediaType(*contentType);
    return type.empty() || EqualsIgnoringAsciiCase(type, "text/html") ||
           EqualsIgnoringAsciiCase(type, "application/xhtml+xml");
}

std::string NothingFoundReason(const NothingFoundFacts &facts)
{
    const std::string status = std::to_string(facts.statusCode);
    if (IsFollowedRedirect(facts.statusCode) && facts.location && !facts.location->empty())
        return "The reply was " + status + ", a redirection: it points to \"" +
               RedactAddress(*facts.location) + "\"; --follow follows it";
    // Without the sign test, -1 / 100 gives 0, and a file would be told as "The reply was -1".
    if (facts.statusCode >= 0 && facts.statusCode / 100 != 2)
        return "The reply was " + status + ", not the page";
    if (facts.bodyBytes == 0)
        return "The page is empty";
    // A missing type counts as HTML, so contentType holds a value wherever the message
    // dereferences it.
    if (!IsHtmlContentType(facts.contentType))
        return "The page is \"" + std::string(mediaType(*facts.contentType)) + "\", not HTML";
    if (facts.htmlLinks && *facts.htmlLinks == 1)
        return "1 link is written in a form the rule does not match; --html lists it";
    if (facts.htmlLinks && *facts.htmlLinks > 1)
        return std::to_string(*facts.htmlLinks) +
               " links are written in forms the rule does not match; --html lists them";
    return "The page has no links";
}

} // namespace ardvane
