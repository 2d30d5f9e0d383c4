/*
 * Cuts a typed address into connection and request pieces, and separately masks the password in an
 * address meant for display. SplitAddress takes scheme, user information and path off one
 * shrinking view in that order, so each step searches only what the earlier ones left. Defaults
 * fill whatever the text omits. RedactAddress searches the raw text instead of using the split.
 */
#include "core/http/httpaddress.h"

#include "core/base/asciicase.h"

namespace ardvane {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// Every scheme other than https and ftp, known or not, gets port 80.
std::string defaultPort(std::string_view scheme)
{
    if (EqualsIgnoringAsciiCase(scheme, "https"))
        return "443";
    if (EqualsIgnoringAsciiCase(scheme, "ftp"))
        return "21";
    return "80";
}

// Where the user information of `rest` ends (the position of its "@"), or
// npos when it has none: an "@" counts only before the first "/".
std::size_t userInfoEnd(std::string_view rest)
{
    const std::size_t at = rest.find('@');
    const std::size_t slash = rest.find('/');
    // In "host/a@b" the slash at 4 precedes the "@" at 6, so the "@" belongs to the path.
    if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at))
        return std::string_view::npos;
    return at;
}

} // namespace

bool HttpAddress::Secure() const
{
    return EqualsIgnoringAsciiCase(scheme, "https");
}

HttpAddress SplitAddress(std::string_view address)
{
    HttpAddress result;
    std::string_view rest = address;
    if (const std::size_t end = address.find(kSchemeEnd); end != std::string_view::npos) {
        result.scheme = address.substr(0, end);
        rest = address.substr(end + kSchemeEnd.size());
    } else {
        result.scheme = "http";
    }
    // Set before the port is parsed, so "host:" with nothing after the colon keeps the default.
    result.port = defaultPort(result.scheme);

    if (const std::size_t at = userInfoEnd(rest); at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const std::size_t colon = userInfo.find(':');
        // Without a colon the whole text is the user; "u:a:b" gives the password "a:b".
        result.user = userInfo.substr(0, colon);
        if (colon != std::string_view::npos)
            result.password = userInfo.substr(colon + 1);
    }

    std::string_view hostPart = rest;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        hostPart = rest.substr(0, slash);
        result.path = rest.substr(slash + 1);
    }

    std::string_view port;
    if (!hostPart.empty() && hostPart.front() == '[') {
        const std::size_t close = hostPart.find(']');
        // For "[::1]:8080", close is 4: the host is the three characters "::1" and the port starts
        // at 6. Without a "]" everything after "[" is host.
        result.host = hostPart.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                         : close - 1);
        result.ipv6 = true;
        if (close != std::string_view::npos && close + 1 < hostPart.size() &&
            hostPart[close + 1] == ':')
            port = hostPart.substr(close + 2);
    } else {
        const std::size_t colon = hostPart.find(':');
        result.host = hostPart.substr(0, colon);
        if (colon != std::string_view::npos)
            port = hostPart.substr(colon + 1);
    }
    if (!port.empty())
        result.port = port;
    if (result.host.empty()) {
        result.host = "localhost";
        // "[]" has set the flag; left on, BuildRequest would put brackets around localhost.
        result.ipv6 = false;
    }

    result.target = "/" + result.path;
    if (result.target == "/*")
        result.target = "*";
    return result;
}

std::string RedactAddress(std::string_view address)
{
    // After the scheme's "//" when there is one: the user information starts
    // there, and a ":" before it (the scheme's own) is no password's.
    std::size_t from = 0;
    if (address.find(kSchemeEnd) != std::string_view::npos)
        from = address.find("//") + 2;
    const std::size_t colon = address.find(':', from);
    const std::size_t at = address.rfind('@');
    if (colon == std::string_view::npos || at == std::string_view::npos || at <= colon + 1)
        return std::string(address);
    std::string redacted(address.substr(0, colon + 1));
    redacted += "****";
    redacted += address.substr(at);
    return redacted;
}

} // namespace ardvane
