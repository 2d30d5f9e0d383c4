/*
 * Builds a complete GET request as one string from an address already split, with the header lines
 * in a fixed order.
 */
#include "platform/net/httprequest.h"

#include "platform/net/base64.h"

namespace ardvane {

std::string BuildRequest(const HttpAddress &address)
{
    std::string request = "GET " + address.target + " HTTP/1.0\r\n";
    request += "Host: ";
    // Brackets keep an IPv6 host's colons apart from the port's: ::1 with port 8080 gives
    // [::1]:8080.
    request += address.ipv6 ? "[" + address.host + "]" : address.host;
    if (address.port != "80")
        request += ":" + address.port;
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
