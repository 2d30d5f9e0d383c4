#pragma once
// The sentence that tells the user why a scan's page did not come: the one
// place where a fetch failure is put into words, for the window's error box
// and for ardvane-scan's standard error alike.

#include "scan/scanoutcome.h"

#include <string>

namespace ardvane {

// "Cannot fetch "<address>". <reason>", without a full stop of its own (the
// error box adds one by its rule), the address as typed with anything that
// could be a secret hidden (RedactAddress); empty when the page came. The
// reason, by the failure's kind:
//   InvalidAddress  "invalid port "<port>"", or "invalid port" when the port
//                   may be cut from a password
//   HostNotFound, Refused, Tls, Network, TimedOut while connecting:
//                   the socket layer's own words ("Host not found",
//                   "Connection refused", "Connection timed out"), less the
//                   blanks and full stops at their end; "unknown network
//                   error" when it gave none
//   TimedOut        "timed out after 90 s" ("... 250 ms" for a wait that is
//                   no whole number of seconds; "timed out" when not known)
//   ClosedEarly     "connection closed without a reply", "... before the
//                   reply head ended", "... after 3 of 10 body bytes",
//                   "... before the last chunk", "... inside a chunk"
//   HeadTooLong     "reply head too long"
//   PageTooLong     "page larger than 2 GiB", the limit in the largest binary
//                   unit it is a whole number of or one byte short of, else
//                   in bytes ("page larger than 1000 bytes")
//   FramingTooLong  "chunk framing too long"
//   Stopped         "stopped"
//   RedirectLoop    "redirected in a loop back to "<address>""
//   TooManyRedirects "more than 10 redirections" ("... 1 redirection")
//   RedirectNotHttp "redirected to "<Location>", which is no http or https
//                   address"
// (the addresses of the redirections hidden like the page's own).
std::string FailureSentence(const ScanOutcome &outcome);

} // namespace ardvane
