#include "scan/failuresentence.h"

#include "core/http/httpaddress.h"

#include <cstdint>
#include <string_view>

namespace ardvane {

namespace {

// The socket layer's words stand after "Cannot fetch "...". ", and the error
// box ends the sentence with its own full stop: blanks and full stops at the
// end go, as do blanks at the start.
std::string systemWords(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    while (!text.empty() &&
           (kBlanks.find(text.back()) != std::string_view::npos || text.back() == '.'))
        text.remove_suffix(1);
    return text.empty() ? std::string("unknown network error") : std::string(text);
}

std::string timedOutAfter(int waitMs)
{
    if (waitMs % 1000 == 0)
        return "timed out after " + std::to_string(waitMs / 1000) + " s";
    return "timed out after " + std::to_string(waitMs) + " ms";
}

// A limit in bytes as the user reads it: in the largest binary unit that it
// is a whole number of, or one byte short of (the page limit, the largest
// 32-bit position, is one byte short of 2 GiB); otherwise in bytes.
std::string bytesText(std::int64_t bytes)
{
    static constexpr struct
    {
        std::int64_t size;
        const char *name;
    } kUnits[] = {{std::int64_t{1} << 30, "GiB"}, {1 << 20, "MiB"}, {1 << 10, "KiB"}};
    for (const auto &unit : kUnits) {
        for (const std::int64_t whole : {bytes, bytes + 1}) {
            if (whole >= unit.size && whole % unit.size == 0)
                return std::to_string(whole / unit.size) + " " + unit.name;
        }
    }
    return std::to_string(bytes) + " bytes";
}

std::string closedEarly(const FetchError &failure)
{
    switch (failure.closedIn) {
    case ReplyPart::Nothing:
        return "connection closed without a reply";
    case ReplyPart::Head:
        return "connection closed before the reply head ended";
    case ReplyPart::Body:
        return "connection closed after " + std::to_string(failure.received) + " of " +
               std::to_string(failure.expected) + " body bytes";
    case ReplyPart::ChunkSize:
        return "connection closed before the last chunk";
    case ReplyPart::Chunk:
        return "connection closed inside a chunk";
    }
    return "connection closed early";
}

std::string reasonOf(const FetchError &failure)
{
    switch (failure.kind) {
    case FetchFailure::None:
        break;
    case FetchFailure::InvalidAddress:
        return failure.port.empty() ? std::string("invalid port")
                                    : "invalid port \"" + failure.port + "\"";
    case FetchFailure::HostNotFound:
    case FetchFailure::Refused:
    case FetchFailure::Tls:
    case FetchFailure::Network:
        return systemWords(failure.systemText);
    case FetchFailure::TimedOut:
        if (failure.waitMs > 0)
            return timedOutAfter(failure.waitMs);
        return failure.systemText.empty() ? std::string("timed out")
                                          : systemWords(failure.systemText);
    case FetchFailure::ClosedEarly:
        return closedEarly(failure);
    case FetchFailure::HeadTooLong:
        return "reply head too long";
    case FetchFailure::PageTooLong:
        return "page larger than " + bytesText(failure.limit);
    case FetchFailure::FramingTooLong:
        return "chunk framing too long";
    case FetchFailure::Stopped:
        return "stopped";
    case FetchFailure::RedirectLoop:
        return "redirected in a loop back to \"" + RedactAddress(failure.target) + "\"";
    case FetchFailure::TooManyRedirects:
        return "more than " + std::to_string(failure.limit) +
               (failure.limit == 1 ? " redirection" : " redirections");
    case FetchFailure::RedirectNotHttp:
        return "redirected to \"" + RedactAddress(failure.target) +
               "\", which is no http or https address";
    }
    return {};
}

} // namespace

std::string FailureSentence(const ScanOutcome &outcome)
{
    if (outcome.PageCame())
        return {};
    return "Cannot fetch \"" + RedactAddress(outcome.page) + "\". " + reasonOf(outcome.failure);
}

} // namespace ardvane
