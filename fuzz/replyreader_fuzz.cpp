// The reply reader fed a hostile reply in pieces that the fuzzer chooses,
// then told how the connection ended. Whatever the split, the outcome must be
// the one the reply fed whole gives, and the outcome must hold together. A
// body sink must receive, whatever the split, exactly the body the reader
// collects, and never a byte past the body limit.
//
// Input: [flags] [cut count] [cut offsets, 2 bytes each] [reply bytes...]
//   flags bit 0:    the end is a wait that times out (else a close)
//   flags bits 1-3: the limits: all three set for the real ones; else a
//                   body limit of 64 KiB, with bit 1 a head limit of 64
//                   bytes, with bit 2 a body limit of 64 bytes and with bit
//                   3 a chunk framing limit of 16 bytes, so that the limit
//                   paths are reached with small inputs. (The real
//                   limits let a lying Content-Length reserve 256 MiB: only
//                   address space in a plain build, but the address
//                   sanitizer marks all of it each time, so they get one
//                   input in eight.)

#include "core/http/replyreader.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ardvane::FetchError;
using ardvane::FetchFailure;
using ardvane::ReplyEnd;
using ardvane::ReplyLimits;
using ardvane::ReplyReader;
using ardvane::ReplyState;
using ardvane::fuzz::check;

struct Outcome
{
    ReplyState afterBytes;
    ReplyState final;
    std::string body;
    FetchError failure;
    int status;

    bool operator==(const Outcome &) const = default;
};

Outcome read(std::string_view reply, const std::vector<std::size_t> &cuts, ReplyEnd end,
             const ReplyLimits &limits, bool toSink = false)
{
    std::string sunk;
    ReplyReader reader(limits, toSink ? ardvane::BodySink([&sunk](std::string_view bytes) {
                           check(!bytes.empty(), "the sink gets no empty piece");
                           sunk += bytes;
                       })
                                      : ardvane::BodySink());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        reader.Feed(reply.substr(from, cut - from));
        from = cut;
    }
    const ReplyState afterBytes = reader.Feed(reply.substr(from));
    check(afterBytes == reader.State(), "Feed returns the state");
    const ReplyState final = reader.Finish(end);
    check(final != ReplyState::Reading, "Finish never leaves the reader reading");
    check(final == reader.State(), "Finish returns the state");
    if (afterBytes != ReplyState::Reading)
        check(final == afterBytes, "an ended reply is not changed by the connection's end");
    if (final == ReplyState::Complete) {
        check(reader.Failure().kind == FetchFailure::None, "a complete reply has no failure");
        check(static_cast<std::int64_t>(reader.Body().size()) <= limits.maxBodyBytes,
              "the body stays within its limit");
    } else {
        check(reader.Failure().kind != FetchFailure::None, "a failed reply says why");
        check(reader.Body().empty(), "a failed reply keeps no body");
        const FetchError &failure = reader.Failure();
        check(failure.kind != FetchFailure::HeadTooLong || failure.limit == limits.maxHeadBytes,
              "a head too long names the head limit");
        check(failure.kind != FetchFailure::PageTooLong || failure.limit == limits.maxBodyBytes,
              "a page too long names the body limit");
        check(failure.kind != FetchFailure::FramingTooLong ||
                  failure.limit == limits.maxChunkFramingBytes,
              "framing too long names the framing limit");
        check(failure.kind != FetchFailure::ClosedEarly ||
                  failure.closedIn != ardvane::ReplyPart::Body ||
                  (0 <= failure.received && failure.received < failure.expected),
              "a body cut short had fewer bytes than its length");
    }
    if (toSink) {
        check(reader.Body().empty(), "a body given to the sink is not kept");
        check(reader.BodyBytes() == static_cast<std::int64_t>(sunk.size()),
              "the body's bytes are counted");
        check(static_cast<std::int64_t>(sunk.size()) <= limits.maxBodyBytes,
              "the sink gets no byte past the body limit");
    }
    // What the sink got counts only for a complete reply: a failed one has
    // no page, and its receiver drops what came.
    Outcome outcome{afterBytes, final,
                    toSink ? (final == ReplyState::Complete ? sunk : std::string()) : reader.Body(),
                    reader.Failure(), reader.StatusCode()};
    const std::size_t sunkAtEnd = sunk.size();
    // Bytes and ends that come after the end change nothing.
    reader.Feed("HTTP/1.0 200 OK\r\n\r\nmore");
    reader.Finish(ReplyEnd::Closed);
    check(reader.State() == final, "bytes after the end are ignored");
    check((toSink ? sunk.size() == sunkAtEnd : reader.Body() == outcome.body) &&
              reader.Failure() == outcome.failure,
          "bytes after the end leave the result");
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t cutCount = data[1] % 8;
    data += 2;
    size -= 2;
    if (size < 2 * cutCount)
        return 0;
    std::vector<std::size_t> rawCuts;
    for (std::size_t i = 0; i < cutCount; ++i)
        rawCuts.push_back(static_cast<std::size_t>(data[2 * i]) |
                          (std::size_t{data[2 * i + 1]} << 8));
    data += 2 * cutCount;
    size -= 2 * cutCount;
    const std::string_view reply(reinterpret_cast<const char *>(data), size);

    const ReplyEnd end = (flags & 1) ? ReplyEnd::TimedOut : ReplyEnd::Closed;
    ReplyLimits limits;
    if ((flags & 14) != 14) {
        limits.maxBodyBytes = std::int64_t{64} << 10;
        if (flags & 2)
            limits.maxHeadBytes = 64;
        if (flags & 4)
            limits.maxBodyBytes = 64;
        if (flags & 8)
            limits.maxChunkFramingBytes = 16;
    }

    std::vector<std::size_t> cuts;
    for (const std::size_t cut : rawCuts)
        cuts.push_back(cut % (reply.size() + 1));
    std::sort(cuts.begin(), cuts.end());

    const Outcome whole = read(reply, {}, end, limits);
    check(read(reply, cuts, end, limits) == whole, "the fuzzer's split gives the same outcome");
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < reply.size(); ++i)
        everyByte.push_back(i);
    check(read(reply, everyByte, end, limits) == whole, "byte by byte gives the same outcome");
    check(read(reply, {}, end, limits, true) == whole, "a sink gets the body");
    check(read(reply, cuts, end, limits, true) == whole,
          "a sink gets the body whatever the fuzzer's split");
    check(read(reply, everyByte, end, limits, true) == whole, "a sink gets the body byte by byte");
    return 0;
}
