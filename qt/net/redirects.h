#pragma once
// Following redirections: a fetch asked to (FetchOptions::followRedirects)
// fetches the address a redirection names, again and again, up to a number of
// times, and ends with the first reply that is no redirection to follow.
//
// The rules:
//   - 301, 302, 303, 307 and 308 with a Location header are followed; any
//     other reply, a 3xx without a Location among them, ends the chain and is
//     the fetch's result, as it is without following.
//   - The Location is resolved against the address before it (QUrl's
//     resolution, RFC 3986); the resolved address is fetched without its
//     fragment, and with the scheme's default port left out.
//   - Only http and https addresses are followed: a Location that resolves to
//     any other scheme, to no host, or to no address at all, fails as
//     RedirectNotHttp. A user name and password that a Location carries are
//     not used.
//   - A redirection to an address fetched before in the chain fails as
//     RedirectLoop; one more redirection than allowed fails as
//     TooManyRedirects. Both are judged before the next request is sent.
//   - The user name and password of the first address go with each request
//     as long as the chain stays on its scheme, host and port; once a
//     redirection leaves them, they are sent no more, even when a later one
//     comes back (so that a password typed for one server never reaches
//     another, nor goes over plain http after https).
//   - Each step is an ordinary fetch with the same options: https is verified
//     on each, the waits and limits hold for each, a stop request ends the
//     step under way. The body of a followed redirection is dropped.

#include "core/http/redirectstatus.h"
#include "qt/net/fetchpage.h"

#include <functional>
#include <string>

namespace ardvane {

// One request and its reply, no redirection followed.
using FetchStep =
    std::function<FetchResult(const std::string &address, const FetchOptions &options)>;

// Fetches `address` through `step`, following redirections by the rules above
// up to `options.followRedirects` times (0 or less follows none: the first
// reply is the result). Before each redirection is followed,
// `options.onRedirect` (when set) is told the address left and the address
// next fetched, each through RedactAddress. The result is that of the last
// step, its `address` the one that step fetched (with the first address's
// user name and password when they were sent). A failure of the chain itself
// (RedirectLoop, TooManyRedirects, RedirectNotHttp) keeps the status code and
// headers of the redirection that was not followed, and no body.
FetchResult FollowRedirects(const std::string &address, const FetchOptions &options,
                            const FetchStep &step);

} // namespace ardvane
