#pragma once
// The one request the client sends: an HTTP/1.0 GET with no body.

#include "core/http/httpaddress.h"

#include <string>
#include <string_view>

namespace ardvane {

// The "User-Agent" the client names itself with.
inline constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; Ardvane)";

// The request bytes for `address`, each line ended by CR LF, then an empty
// line:
//   GET <target> HTTP/1.0
//   Host: <host>[:<port> unless the port is "80"]   (an IPv6 host in brackets)
//   Authorization: Basic <base64 of user:password>  (only when a user is named)
//   User-Agent: Mozilla/4.0 (compatible; Ardvane)
// No other header is ever sent: no Connection, Cookie, Range or body headers.
// A CR or LF in the target, host or port is sent as "%0D" or "%0A", so that
// the address can never end a line or add one.
std::string BuildRequest(const HttpAddress &address);

} // namespace ardvane
