#pragma once
// Why a fetch failed: a closed set of kinds, each with the detail that tells
// more. The layer that meets a failure names its kind and gives the detail as
// it found it (a limit's number, a socket's own words); the words the user
// reads are made from them in one place, the scan unit's failure sentence.

#include <cstdint>
#include <string>

namespace ardvane {

enum class FetchFailure {
    None,           // no failure: the reply was read in full
    InvalidAddress, // the port is no number in 1..65535 (`port`)
    HostNotFound,   // the host name does not resolve (`systemText`)
    Refused,        // nothing accepts connections at the host's port (`systemText`)
    TimedOut,       // a wait ran out: for data (`waitMs`) or for the connection (`systemText`)
    ClosedEarly,    // the connection ended before the reply was whole (`closedIn`)
    HeadTooLong,    // the reply head passed its limit (`limit`)
    PageTooLong,    // the page passed its limit (`limit`)
    FramingTooLong, // a run of chunk framing passed its limit (`limit`)
    Tls,            // the secure layer failed: a certificate that does not verify,
                    // a handshake broken off (`systemText`)
    Stopped,        // a stop request broke the fetch off
    Network,        // any other failure of the connection (`systemText`)
    // Only when redirections are followed (see FollowRedirects):
    RedirectLoop,     // a redirection led back to an address fetched before (`target`)
    TooManyRedirects, // one more redirection than allowed (`limit`: how many are)
    RedirectNotHttp,  // a redirection to no http or https address (`target`)
};

// Where a reply stood when its connection ended too early.
enum class ReplyPart {
    Nothing,   // not a byte of the reply had come
    Head,      // the head had begun but not ended
    Body,      // inside a body of known length (`received` of `expected` bytes)
    ChunkSize, // a chunked body between two chunks, before its last chunk
    Chunk,     // inside a chunk's data
};

struct FetchError
{
    FetchFailure kind = FetchFailure::None;
    // HostNotFound, Refused, Tls, Network, and TimedOut while connecting: the
    // socket layer's own words, as it gave them (the secure layer's words for
    // each of its complaints, joined by "; ").
    std::string systemText{};
    // InvalidAddress: the port as typed; empty when it may be cut from a
    // password (see RedactAddress) and so must not be repeated.
    std::string port{};
    // HeadTooLong, PageTooLong, FramingTooLong: the limit that was passed, in
    // bytes. TooManyRedirects: the number of redirections allowed.
    std::int64_t limit = 0;
    // TimedOut while data was awaited: the wait that ran out, in
    // milliseconds; 0 when the wait is not known.
    int waitMs = 0;
    // ClosedEarly: where the reply stood, and for a body of known length how
    // many of its bytes had come.
    ReplyPart closedIn = ReplyPart::Nothing;
    std::int64_t received = 0;
    std::int64_t expected = 0;
    // RedirectLoop: the address the redirection led back to, without user
    // name and password. RedirectNotHttp: the Location as the server sent it
    // (it may hold a password: see RedactAddress).
    std::string target{};

    bool operator==(const FetchError &) const = default;
};

} // namespace ardvane
