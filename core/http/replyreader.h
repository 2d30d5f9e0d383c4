#pragma once
// Reads an HTTP/1.0 reply from its bytes: a pure state machine that is fed the
// bytes as they arrive, in pieces of any size, and then told how the
// connection ended. The outcome does not depend on where the pieces split.
//
// The reply, as this client reads it:
//   reply     = *empty-line ( status-line *header-line empty-line body
//                           | other-line rest-until-close )
//   line end  = CR LF | LF CR | CR | LF
//   body      = Content-Length bytes | chunked | bytes until the connection closes
//   chunked   = *( *empty-line size-line data ) ( "0" line | no-number line )
// A first line that does not begin with "HTTP/" (any letter case) is no
// status line: it is the start of the body, given CR LF as its line end, and
// the body runs until the connection closes.
//
// The body is collected in the reader (Body), or, with a body sink, handed
// to the sink piece by piece as it is read and not kept: a page of any size
// then flows through the reader in the pieces it arrives in. Either way the
// bytes are the same, whatever the split.

#include "core/http/fetchfailure.h"
#include "core/http/httplimits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ardvane {

// Where the reader stands.
enum class ReplyState {
    Reading,  // more bytes, or the end of the connection, are needed
    Complete, // the reply has been read in full; Body() holds the page
    Failed,   // the fetch failed; Failure() says why
};

// How the connection ended, for Finish.
enum class ReplyEnd {
    Closed,   // the server closed the connection (in order or by a reset)
    TimedOut, // a wait for data ran out
};

// The limits the reader enforces; tests may pass smaller ones. The head
// counts every byte before the body, the body only the page's own bytes, and
// the chunk framing each run of framing between two chunks' data.
struct ReplyLimits
{
    std::int64_t maxHeadBytes = kMaxHeadBytes;
    std::int64_t maxBodyBytes = kMaxBodyBytes;
    std::int64_t maxChunkFramingBytes = kMaxChunkFramingBytes;
};

// Takes the body's bytes in order as they are read. A piece is handed over
// only once it is known to be within the body limit; a reply that fails
// after some pieces have been handed over has no page, and the receiver
// drops what it got.
using BodySink = std::function<void(std::string_view)>;

class ReplyReader
{
public:
    // Without a sink the body is collected for Body(); with one, Body() stays
    // empty and the bytes go to the sink instead. What the sink throws goes
    // through Feed or Finish to the caller; the reader is then of no further
    // use.
    explicit ReplyReader(ReplyLimits limits = {}, BodySink sink = {});

    // Takes the next bytes of the reply and returns the state after them.
    // Bytes fed after the reply is complete or has failed are ignored.
    ReplyState Feed(std::string_view bytes);
    // Tells the reader that no more bytes will come, and how the connection
    // ended; returns the final state, never Reading.
    ReplyState Finish(ReplyEnd end);

    ReplyState State() const;
    // The body read so far; the page once the state is Complete. Empty with
    // a body sink.
    const std::string &Body() const { return m_body; }
    // How many of the body's bytes have been read so far (collected or
    // handed to the sink).
    std::int64_t BodyBytes() const { return m_bodyTaken; }
    // Hands the body over, leaving the reader's copy empty.
    std::string TakeBody() { return std::move(m_body); }
    // Why the fetch failed: HeadTooLong, PageTooLong or FramingTooLong with
    // the limit that was passed, ClosedEarly with where the reply stood, or
    // TimedOut (without a wait: the reader does not know it). Its kind is None
    // unless the state is Failed.
    const FetchError &Failure() const { return m_failure; }
    // The status line's code, or -1 when there was none (yet).
    int StatusCode() const { return m_statusCode; }
    // The value of the head's first Location and Content-Type header, blanks
    // around it removed; none without such a header (or before the head is
    // read). The head's limit bounds them.
    const std::optional<std::string> &Location() const { return m_location; }
    const std::optional<std::string> &ContentType() const { return m_contentType; }
    // The body's length as the head's Content-Length gives it, once the head
    // has been read; -1 for a body without one.
    std::int64_t BodyLength() const
    {
        const bool headRead = m_stage == Stage::FixedBody || m_stage == Stage::Complete;
        return headRead && m_mode == BodyMode::Length ? m_length : -1;
    }

private:
    enum class Stage {
        HeadStart,     // skips empty lines before the first line
        FirstLine,     // the first line's first bytes: is it "HTTP/"?
        FirstLineBody, // the first line is no status line: it goes to the body
        StatusLine,    // the rest of the status line
        Headers,       // header lines up to the empty line
        FixedBody,     // Content-Length bytes
        ChunkSize,     // a chunk-size line (empty lines skipped)
        ChunkData,     // the data of one chunk
        UntilClose,    // everything up to the end of the connection
        Complete,
        Failed,
    };
    enum class BodyMode { UntilClose, Length, Chunked };
    // What the second byte of a CR LF or LF CR pair belongs to.
    enum class PairOf { Head, Framing, Body };

    std::size_t feedHead(std::string_view bytes);
    std::size_t feedFirstLineBody(std::string_view bytes);
    std::size_t feedChunkSize(std::string_view bytes);
    std::size_t feedData(std::string_view bytes);
    void endHeadLine();
    void applyHeader(std::string_view line);
    void endHead();
    void endChunkSizeLine();
    void takeFirstLineAsBody();
    bool countBodyBytes(std::size_t count);
    void takeBody(std::string_view bytes);
    bool countFramingBytes(std::size_t count);
    void complete();
    void fail(FetchError failure);
    void failAtLimit(FetchFailure kind, std::int64_t limit);
    void failClosedIn(ReplyPart part);

    ReplyLimits m_limits;
    Stage m_stage = Stage::HeadStart;
    std::string m_line;             // the head line being read, or the chunk size text
    std::int64_t m_lineBytes = 0;   // bytes of the chunk-size line so far
    bool m_sizeTextEnded = false;   // a blank or ';' has ended the chunk size text
    bool m_sizeTextTooLong = false; // the chunk size text passed kMaxChunkSizeText
    char m_pairedEnd = 0;           // a line end byte that would complete the last one
    PairOf m_pairOf = PairOf::Head; // where that byte would belong
    std::int64_t m_headBytes = 0;
    std::int64_t m_bodyBytes = 0;    // the page's bytes so far
    std::int64_t m_framingBytes = 0; // chunk framing since the last chunk data
    std::int64_t m_remaining = 0;    // bytes left of the fixed body or of the chunk
    std::int64_t m_length = 0;       // the Content-Length in force
    BodyMode m_mode = BodyMode::UntilClose;
    int m_statusCode = -1;
    std::optional<std::string> m_location;
    std::optional<std::string> m_contentType;
    bool m_anyBytes = false;
    std::string m_body;
    BodySink m_sink;
    std::int64_t m_bodyTaken = 0; // bytes collected in m_body or handed to m_sink
    FetchError m_failure;
};

} // namespace ardvane
