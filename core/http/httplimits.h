#pragma once
// The HTTP client's limits, each with the reason it has the value it has.

#include <cstdint>
#include <limits>

namespace ardvane {

// A reply head (status line and header lines) longer than this fails the
// fetch. Real heads are a few KiB; a server that never ends its head must not
// make us buffer without end.
inline constexpr std::int64_t kMaxHeadBytes = std::int64_t{1} << 20; // 1 MiB

// A page body longer than this fails the fetch: the page's text is later
// searched with 32-bit signed positions, so a longer text could not be
// addressed. Only the page's own bytes count: chunk framing has its limit below.
inline constexpr std::int64_t kMaxBodyBytes = std::numeric_limits<std::int32_t>::max();

// The longest run of chunk framing between two chunks' data: the line end
// after a chunk's data, empty lines, and the next size line with its
// extensions. A real server sends a handful of bytes there; one that sends
// endless empty lines or an endless size line must not hold the fetch
// forever. Each run must end in page bytes, which count toward kMaxBodyBytes,
// so the two limits together end every reply.
inline constexpr std::int64_t kMaxChunkFramingBytes = std::int64_t{64} << 10; // 64 KiB

// The longest text kept from a chunk-size line (the part before the first
// blank or ';'). A 32-bit size needs 8 hexadecimal digits; text this long is
// no number, and keeping more would let a hostile line grow without end.
inline constexpr std::int64_t kMaxChunkSizeText = 1024;

// The longest wait for data while the reply is read; the wait starts anew with
// every piece of data that arrives.
inline constexpr int kReplyWaitMs = 90000;

// How often a blocked fetch looks at its stop request: short enough that a
// stop takes effect well within a tenth of a second.
inline constexpr int kStopPollMs = 25;

} // namespace ardvane
