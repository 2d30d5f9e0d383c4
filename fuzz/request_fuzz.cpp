// An address as the user might type it (any bytes) taken apart and turned
// into the request. The request must keep its shape whatever the address
// holds: every line ended by CR LF, exactly one empty line and it last, the
// header lines that the client sends and no others, and nothing from the
// address able to start a line of its own. The address shown in messages must
// hide the password and leave everything else as typed.

#include "platform/net/base64.h"
#include "platform/net/httpaddress.h"
#include "platform/net/httprequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ardvane;

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The request's lines, split at CR LF; the caller has checked that no CR or
// LF stands anywhere else.
std::vector<std::string_view> linesOf(std::string_view request)
{
    std::vector<std::string_view> lines;
    while (!request.empty()) {
        const std::size_t end = request.find("\r\n");
        lines.push_back(request.substr(0, end));
        request.remove_prefix(end + 2);
    }
    return lines;
}

void checkRequest(const HttpAddress &parts, const std::string &request)
{
    for (std::size_t i = 0; i < request.size(); ++i) {
        if (request[i] == '\r')
            check(i + 1 < request.size() && request[i + 1] == '\n', "every CR starts a CR LF");
        if (request[i] == '\n')
            check(i > 0 && request[i - 1] == '\r', "every LF ends a CR LF");
    }
    check(endsWith(request, "\r\n\r\n"), "the request ends with an empty line");
    check(request.find("\r\n\r\n") == request.size() - 4, "the empty line is the only one");

    const std::vector<std::string_view> lines = linesOf(request);
    const bool authorized = !parts.user.empty();
    check(lines.size() == (authorized ? 5u : 4u), "the request has its lines and no others");
    check(startsWith(lines[0], "GET ") && endsWith(lines[0], " HTTP/1.0"), "the request line");
    check(startsWith(lines[1], "Host: "), "the Host line");
    if (authorized)
        check(lines[2] == "Authorization: Basic " + Base64Encode(parts.user + ":" + parts.password),
              "the Authorization line");
    check(lines[lines.size() - 2] == "User-Agent: " + std::string(kUserAgent),
          "the User-Agent line");
    check(lines.back().empty(), "the empty line");
}

void checkRedaction(std::string_view address, const HttpAddress &parts)
{
    const std::string redacted = RedactAddress(address);
    if (parts.password.empty()) {
        check(redacted == address, "an address without a password is shown as typed");
        return;
    }
    const HttpAddress shown = SplitAddress(redacted);
    check(shown.password == "****", "the password is hidden");
    check(shown.scheme == parts.scheme && shown.user == parts.user && shown.host == parts.host &&
              shown.port == parts.port && shown.target == parts.target,
          "everything but the password is shown as typed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view address(reinterpret_cast<const char *>(data), size);
    const HttpAddress parts = SplitAddress(address);
    check(!parts.host.empty(), "a host is always named");
    check(!parts.port.empty(), "a port is always named");
    check(parts.target == "*" || startsWith(parts.target, "/"), "the target starts with /");
    checkRequest(parts, BuildRequest(parts));
    checkRedaction(address, parts);
    return 0;
}
