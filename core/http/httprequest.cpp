#include "core/http/httprequest.h"

#include "core/http/base64.h"

namespace ardvane {

namespace {

// The address is taken as typed, but a CR or LF typed into it (or passed on
// the command line) would end a request line early and start a header line of
// the typist's choosing. Such bytes are sent percent-encoded, the form a URL
// gives bytes that may not stand in it, so that every line is one of ours.
std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string BuildRequest(const HttpAddress &address)
{
    std::string request = "GET " + withoutLineBreaks(address.target) + " HTTP/1.0\r\n";
    request += "Host: ";
    const std::string host = withoutLineBreaks(address.host);
    request += address.ipv6 ? "[" + host + "]" : host;
    if (address.port != "80")
        request += ":" + withoutLineBreaks(address.port);
    request += "\r\n";
    if (!address.user.empty())
        request +=
            "Authorization: Basic " + Base64Encode(address.user + ":" + address.password) + "\r\n";
    request += "User-Agent: ";
    request += kUserAgent;
    request += "\r\n\r\n";
    return request;
}

} // namespace ardvane
