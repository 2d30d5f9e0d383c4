#include "cli/linkresolver.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace ardvane {

namespace {

// The schemes whose addresses read a backslash as a slash.
bool isSpecialScheme(const QString &scheme)
{
    for (const char *special : {"http", "https", "ftp", "ws", "wss", "file"})
        if (scheme == QLatin1String(special))
            return true;
    return false;
}

// The scheme that starts `target`, in lower case, or an empty string when it
// starts with none (RFC 3986: a letter, then letters, digits, "+", "-", ".",
// up to ":").
std::string schemeOf(std::string_view target)
{
    std::string scheme;
    for (const char c : target) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':')
            return scheme;
        if (!letter &&
            (scheme.empty() || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
        scheme.push_back(static_cast<char>(c | (letter ? 0x20 : 0)));
    }
    return {};
}

// The default port of a scheme, or -1.
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

} // namespace

LinkResolver::LinkResolver(std::string_view base)
    : m_base(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())),
             QUrl::TolerantMode)
{
    m_usable = m_base.isValid() && !m_base.isRelative();
    m_special = isSpecialScheme(m_base.scheme());
}

std::string LinkResolver::Base() const
{
    return m_base.adjusted(QUrl::RemoveFragment).toEncoded(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string_view> LinkResolver::Resolve(std::string_view target)
{
    const std::string scheme = schemeOf(target);
    if (scheme == "javascript")
        return std::nullopt;
    std::string_view written = target;
    const bool special =
        scheme.empty() ? m_special : isSpecialScheme(QString::fromStdString(scheme));
    if (special) {
        // A backslash is a slash up to the query or the fragment.
        const std::size_t end = target.find_first_of("?#");
        const std::size_t slash = target.find('\\');
        if (slash < end) {
            m_scratch.assign(target);
            std::replace(m_scratch.begin(),
                         m_scratch.begin() +
                             static_cast<std::ptrdiff_t>(std::min(end, m_scratch.size())),
                         '\\', '/');
            written = m_scratch;
        }
        // "http:path" against an http page: the path, relative.
        if (!scheme.empty() && m_base.scheme() == QString::fromStdString(scheme) &&
            !written.substr(scheme.size() + 1).starts_with("/"))
            written.remove_prefix(scheme.size() + 1);
    }
    const QUrl relative(QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())),
                        QUrl::TolerantMode);
    // An empty target is the page itself (Qt calls an empty URL invalid).
    if (!written.empty() && !relative.isValid())
        return std::nullopt;
    QUrl resolved = m_base.resolved(relative);
    if (!resolved.isValid())
        return std::nullopt;
    if (resolved.port() != -1 && resolved.port() == defaultPort(resolved.scheme()))
        resolved.setPort(-1);
    const QByteArray encoded = resolved.toEncoded(QUrl::FullyEncoded);
    m_scratch.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return m_scratch;
}

std::optional<std::string> ResolveBase(std::string_view address, std::string_view base)
{
    LinkResolver page(address);
    if (!page.IsUsable())
        return std::nullopt;
    const std::optional<std::string_view> resolved = page.Resolve(base);
    if (!resolved)
        return std::nullopt;
    return std::string(*resolved);
}

} // namespace ardvane
