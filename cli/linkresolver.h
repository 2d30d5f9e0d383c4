#pragma once
// Link targets resolved against a page's base address, with Qt's URL type.
//
// Qt follows RFC 3986; browsers follow the URL standard. Where the two part
// and a page's links would show it, the resolver takes the browsers' side:
//   - in an http, https, ftp, ws, wss or file address a backslash before the
//     query is a slash ("..\x", "\\host\path");
//   - "http:path" against an http base is a relative path, not an address
//     of its own;
//   - the scheme's default port is left out ("http://a:80/" is "http://a/").
// Left as Qt has them (see README): percent-encoded unreserved characters
// are decoded ("%7E" gives "~"), a "%" that starts no escape is encoded
// ("%zz" gives "%25zz"), and a host of five numbers passes as a name.

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace ardvane {

class LinkResolver
{
public:
    // `base` is the page's address (UTF-8); IsUsable() tells whether it is
    // an absolute address that targets can be resolved against.
    explicit LinkResolver(std::string_view base);

    bool IsUsable() const { return m_usable; }

    // The base's address as Resolve writes addresses.
    std::string Base() const;

    // The address `target` (UTF-8, as written in the page) leads to, fully
    // encoded; none for a target that leads to no address: a javascript:
    // target, or one that Qt cannot read (a host with a space, an unclosed
    // "[", ...). The view is valid until the next call.
    std::optional<std::string_view> Resolve(std::string_view target);

private:
    QUrl m_base;
    bool m_usable = false;
    bool m_special = false; // the base's scheme treats '\' as '/'
    std::string m_scratch;  // reused: the target as read, then the result
};

// `base` resolved against `address` (the page's first <base href> against
// the address the page came from), as LinkResolver resolves a target; none
// when it leads to no address.
std::optional<std::string> ResolveBase(std::string_view address, std::string_view base);

} // namespace ardvane
