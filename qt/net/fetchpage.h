#pragma once
// The page fetch the scan uses: one HTTP/1.0 GET over a new connection, plain
// or TLS, blocking the calling thread until the reply has been read.
//
// Call it from any thread of a program that has a QCoreApplication; the
// thread needs no event loop of its own (the fetch runs a local one while it
// waits). Each call makes its own connection and closes it before returning.

#include "core/http/fetchfailure.h"
#include "core/http/fetchprogress.h"
#include "core/http/httpaddress.h"
#include "core/http/httplimits.h"
#include "core/http/replyreader.h"

#include <QList>
#include <QSslCertificate>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ardvane {

struct FetchOptions
{
    // The longest wait for data, in milliseconds; it starts anew whenever data
    // arrives.
    int waitMs = kReplyWaitMs;
    // The longest wait for the connection to stand, in milliseconds. 0 leaves
    // it to the socket layer, which gives up by itself (after about a minute);
    // either way a host that never answers fails as TimedOut, with the socket
    // layer's words for it ("Connection timed out").
    int connectWaitMs = 0;
    // When a stop is requested the fetch breaks off within kStopPollMs and
    // fails as Stopped.
    std::stop_token stop;
    // The certificates that https trusts; empty means the system's store.
    // Certificate and host name are always verified in full.
    QList<QSslCertificate> caCertificates;
    // How large a reply head and body may grow before the fetch fails; the
    // defaults are the named limits, tests shrink them.
    ReplyLimits limits;
    // When set, the page's bytes are handed here on the fetching thread as
    // they arrive, and FetchResult::body stays empty: a large page is never
    // held whole. The bytes are those the body would hold (see ReplyReader's
    // body sink); when the fetch fails after some have come, the receiver
    // drops them. What it throws ends the fetch (the connection is closed)
    // and goes through Fetch to its caller.
    std::function<void(std::string_view)> onBody;
    // Called on the fetching thread once the request is out, whenever bytes
    // arrive and at least every kStopPollMs while none do; it should be cheap
    // (a display throttles itself).
    std::function<void(const FetchProgress &)> onProgress;
    // How many redirections to follow at most (see FollowRedirects); 0 follows
    // none: a redirection's reply is the result, as any other.
    int followRedirects = 0;
    // Called on the fetching thread before each redirection is followed, with
    // the address left and the next one, passwords hidden (RedactAddress).
    std::function<void(const std::string &from, const std::string &to)> onRedirect;
};

struct FetchResult
{
    FetchError failure;  // why the fetch failed; its kind is None when the reply was read in full
    std::string body;    // the page's bytes, unchanged; empty on failure and with onBody
    int statusCode = -1; // the status line's code; -1 without a status line
    // The reply's Location and Content-Type headers as the server sent them
    // (see ReplyReader); also kept when the body failed to come.
    std::optional<std::string> location;
    std::optional<std::string> contentType;
    // The address the final reply came from, or whose fetch failed: the given
    // one when no redirection was followed. It may hold a password: a message
    // shows it through RedactAddress.
    std::string address;

    bool ok() const { return failure.kind == FetchFailure::None; }
};

// Fetches `address` (see SplitAddress for its forms). A reply with any status
// code is a success: the body of an error page or of a redirection is taken
// as it is. Redirections are not followed unless `options` asks for it; then
// FollowRedirects gives the rules, and the failures of its own. A failure
// comes back as its kind with its detail (FetchError): InvalidAddress for a
// port that is no port; HostNotFound, Refused, Tls, Network and a connection
// that never stands (TimedOut) with the socket layer's own words, untouched;
// TimedOut with the wait for data that ran out; ClosedEarly, HeadTooLong,
// PageTooLong and FramingTooLong from the reply reader; Stopped for a stop
// request.
FetchResult Fetch(const std::string &address, const FetchOptions &options = {});

} // namespace ardvane
