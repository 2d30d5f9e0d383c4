// An address as the user might type it (any bytes) taken apart and turned
// into the request. The request must keep its shape whatever the address
// holds: every line ended by CR LF, exactly one empty line and it last, the
// header lines that the client sends and no others, and nothing from the
// address able to start a line of its own. The address shown in messages must
// hide everything that could be a secret, the password sent above all.

#include "core/http/base64.h"
#include "core/http/httpaddress.h"
#include "core/http/httprequest.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ardvane::fuzz::check;
using namespace ardvane;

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

// Where the user information may start: after the scheme's "//", or at the
// start of an address without "://".
std::size_t userInfoFrom(std::string_view address)
{
    return address.find("://") == std::string_view::npos ? 0 : address.find("//") + 2;
}

// Messages show the address with one stretch replaced by "****": the stretch
// runs from just after the first ":" past the scheme to the last "@", so that
// a password holding "/" or "@" is hidden whole however the address splits.
void checkRedaction(std::string_view address, const HttpAddress &parts)
{
    const std::string redacted = RedactAddress(address);
    const std::size_t colon = address.find(':', userInfoFrom(address));
    const std::size_t lastAt = address.rfind('@');
    const bool hides =
        colon != std::string_view::npos && lastAt != std::string_view::npos && lastAt > colon + 1;
    if (!hides) {
        check(redacted == address, "an address with nothing to hide is shown as typed");
        check(parts.password.empty(), "an address shown as typed sends no password");
        return;
    }
    // The typed text before the stretch, "****", and the typed text from the
    // last "@" on.
    const std::size_t kept = redacted.size() - (address.size() - lastAt);
    check(redacted.size() >= address.size() - lastAt + 4, "the stretch is replaced");
    check(redacted.substr(kept) == address.substr(lastAt), "the host part on is shown as typed");
    check(redacted.substr(kept - 4, 4) == "****", "the stretch is replaced by ****");
    const std::size_t from = kept - 4;
    check(from == colon + 1 && redacted.substr(0, from) == address.substr(0, from),
          "the text up to the first colon is shown as typed");
    if (!parts.password.empty()) {
        // The password sent lies inside the stretch.
        const std::size_t restStart =
            address.find("://") == std::string_view::npos ? 0 : address.find("://") + 3;
        const std::size_t passwordStart = restStart + parts.user.size() + 1;
        check(address.substr(passwordStart, parts.password.size()) == parts.password,
              "the password stands where the split found it");
        check(passwordStart >= from && passwordStart + parts.password.size() <= lastAt,
              "the password is hidden");
    }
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
