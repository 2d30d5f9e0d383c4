#pragma once
// The page fetch the scan uses: one HTTP/1.0 GET over a new connection, plain
// or TLS, blocking the calling thread until the reply has been read.
//
// Call it from any thread of a program that has a QCoreApplication; the
// thread needs no event loop of its own (the fetch runs a local one while it
// waits). Each call makes its own connection and closes it before returning.

#include "core/base/stringlist.h"
#include "core/http/httpaddress.h"
#include "core/http/httplimits.h"
#include "core/http/replyreader.h"

#include <QList>
#include <QSslCertificate>

#include <stop_token>
#include <string>

namespace ardvane {

struct FetchOptions
{
    // The longest wait for data, in milliseconds; it starts anew whenever data
    // arrives.
    int waitMs = kReplyWaitMs;
    // The longest wait for the connection to stand, in milliseconds. 0 leaves
    // it to the socket layer, which gives up by itself (after about a minute);
    // either way a host that never answers fails with "Connection timed out".
    int connectWaitMs = 0;
    // When a stop is requested the fetch breaks off within kStopPollMs and
    // fails with the reason "stopped".
    std::stop_token stop;
    // The certificates that https trusts; empty means the system's store.
    // Certificate and host name are always verified in full.
    QList<QSslCertificate> caCertificates;
    // How large a reply head and body may grow before the fetch fails; the
    // defaults are the named limits, tests shrink them.
    ReplyLimits limits;
};

struct FetchResult
{
    bool ok = false;     // the reply was read in full
    std::string body;    // the page's bytes, unchanged; empty when !ok
    std::string reason;  // why the fetch failed, without a final full stop; empty when ok
    int statusCode = -1; // the status line's code; -1 without a status line
};

// Fetches `address` (see SplitAddress for its forms). A reply with any status
// code is a success: the body of an error page or of a redirection is taken
// as it is, and redirections are not followed. Failures (no such host, a
// refused or broken connection, a wait that runs out, a certificate that does
// not verify, a head that ends early, a limit passed, a stop request) come
// back as !ok with the socket layer's own words for each failure or a short
// phrase of ours, such as "Host not found", "Connection timed out", "timed out
// after 90 s" or "reply head too long".
FetchResult Fetch(const std::string &address, const FetchOptions &options = {});

// The fetch as the scan uses it: returns true when the reply was received in
// full, and then `Lines` holds the body's lines by the string list's text
// rules (TStringList::SetText). On false `Lines` is left as it was and, when
// `reason` is given, *reason says why.
bool FetchPage(const std::string &Address, TStringList &Lines, const FetchOptions &options = {},
               std::string *reason = nullptr);

// The reason given when a wait for data runs out: "timed out after 90 s", or
// "timed out after 250 ms" for a wait that is no whole number of seconds.
std::string TimedOutReason(int waitMs);

} // namespace ardvane
