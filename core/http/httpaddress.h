#pragma once
// A web address taken apart into the pieces the HTTP client needs.
//
// Grammar, as typed by the user (scheme letters compared without regard to
// case):
//   address   = [ scheme "://" ] rest
//   rest      = [ userinfo "@" ] hostpart [ "/" path ]   ; "@" only before the first "/"
//   userinfo  = user [ ":" password ]
//   hostpart  = "[" ipv6 "]" [ ":" port ] | host [ ":" port ]
// Nothing is decoded: every piece is taken as typed.

#include <string>
#include <string_view>

namespace ardvane {

struct HttpAddress
{
    std::string scheme;   // as typed; "http" when the address has no "://"
    std::string user;     // empty when the address names no user
    std::string password; // empty when none is given
    std::string host;     // without brackets; "localhost" when the address names none
    bool ipv6 = false;    // the host was written between "[" and "]"
    std::string port;     // as typed, or the scheme's default ("443", "21" or "80")
    std::string path;     // everything after the host part's "/", query and fragment included
    std::string target;   // "/" + path, except that "/*" becomes "*"

    // True for the "https" scheme (any letter case): the fetch speaks TLS.
    bool Secure() const;
};

// Takes `address` apart. Never fails: every text gives some address; a port
// that is no number is left for the connection to refuse.
HttpAddress SplitAddress(std::string_view address);

// `address` as typed, with everything that could be a secret replaced by
// "****", so that messages never show one: the stretch from the first ":"
// after the scheme's "//" (from the start when the address has no "://") up to
// the last "@" of the address. A password may hold "/" or "@" as typed, and
// then the address splits elsewhere than its typist meant, so the stretch is
// judged by the text alone and not by the split: it may hide more than the
// password, never less. An address with no "@" after that ":" is returned
// unchanged.
std::string RedactAddress(std::string_view address);

} // namespace ardvane
