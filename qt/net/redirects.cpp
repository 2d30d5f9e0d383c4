#include "qt/net/redirects.h"

#include "core/http/httpaddress.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <unordered_set>
#include <utility>

namespace ardvane {

namespace {

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// The form an address is fetched, compared and shown in: no user name and
// password, no fragment, no default port, "/" for an empty path.
QUrl normalized(const QUrl &url)
{
    QUrl result = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (result.port() == defaultPort(result.scheme()))
        result.setPort(-1);
    if (result.path().isEmpty())
        result.setPath(QStringLiteral("/"));
    return result;
}

// An address as the client reads it (SplitAddress: taken as typed, "http"
// when it names no scheme), as a URL to resolve against.
QUrl urlOf(const std::string &address)
{
    const HttpAddress parts = SplitAddress(address);
    std::string text = parts.scheme + "://";
    text += parts.ipv6 ? "[" + parts.host + "]" : parts.host;
    text += ":" + parts.port + "/" + parts.path;
    return normalized(QUrl(QString::fromStdString(text), QUrl::TolerantMode));
}

// A Location's bytes as URL text: bytes that a URL cannot hold as they are
// (controls, and those past ASCII, often UTF-8 sent raw) percent-encoded
// one by one, so that the server's bytes are the ones asked for.
QString urlText(const std::string &location)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<qsizetype>(location.size()));
    for (const char c : location) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            text += QLatin1Char('%');
            text += QLatin1Char(kHex[byte >> 4]);
            text += QLatin1Char(kHex[byte & 0xF]);
        } else {
            text += QLatin1Char(c);
        }
    }
    return text;
}

// Where `location` points from `from`: an http or https address with a host,
// normalized; none otherwise.
std::optional<QUrl> resolve(const QUrl &from, const std::string &location)
{
    // An empty Location is a reference too: to the address itself.
    const QUrl reference(urlText(location), QUrl::TolerantMode);
    if (!location.empty() && !reference.isValid())
        return std::nullopt;
    const QUrl next = from.resolved(reference);
    const QString scheme = next.scheme();
    if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        next.host().isEmpty())
        return std::nullopt;
    return normalized(next);
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

// A chain that ends without following the redirection in `result`.
FetchResult failedAt(FetchResult result, FetchError failure)
{
    result.failure = std::move(failure);
    result.body = std::string();
    return result;
}

} // namespace

FetchResult FollowRedirects(const std::string &address, const FetchOptions &options,
                            const FetchStep &step)
{
    FetchResult result = step(address, options);
    result.address = address;
    if (options.followRedirects <= 0)
        return result;

    const QUrl first = urlOf(address);
    // The user information as the first request sent it: put back as
    // SplitAddress split it, it splits the same way again (the user holds no
    // ":", neither holds "@" or "/").
    const HttpAddress firstParts = SplitAddress(address);
    std::string credentials = firstParts.user;
    if (!firstParts.password.empty())
        credentials += ":" + firstParts.password;
    bool sendCredentials = !credentials.empty();

    std::unordered_set<std::string> seen{first.toString(QUrl::FullyEncoded).toStdString()};
    QUrl current = first;
    int followed = 0;
    while (result.ok() && IsFollowedRedirect(result.statusCode) && result.location) {
        const std::string location = *result.location;
        const std::optional<QUrl> next = resolve(current, location);
        if (!next)
            return failedAt(std::move(result),
                            FetchError{.kind = FetchFailure::RedirectNotHttp, .target = location});
        const std::string key = next->toString(QUrl::FullyEncoded).toStdString();
        if (seen.contains(key))
            return failedAt(std::move(result),
                            FetchError{.kind = FetchFailure::RedirectLoop, .target = key});
        if (followed == options.followRedirects)
            return failedAt(std::move(result), FetchError{.kind = FetchFailure::TooManyRedirects,
                                                          .limit = options.followRedirects});
        seen.insert(key);

        sendCredentials = sendCredentials && sameServer(*next, first);
        std::string nextAddress = key;
        if (sendCredentials)
            nextAddress.insert(next->scheme().size() + 3, credentials + "@");
        if (options.onRedirect)
            options.onRedirect(RedactAddress(result.address), RedactAddress(nextAddress));

        result = FetchResult(); // the redirection's body goes before the next one comes
        result = step(nextAddress, options);
        result.address = std::move(nextAddress);
        current = *next;
        ++followed;
    }
    return result;
}

} // namespace ardvane
