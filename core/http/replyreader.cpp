#include "core/http/replyreader.h"

#include "core/base/asciicase.h"
#include "core/base/intconvert.h"

#include <algorithm>
#include <utility>

namespace ardvane {

namespace {

constexpr std::string_view kStatusPrefix = "HTTP/";
constexpr std::string_view kContentLength = "Content-Length:";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding:";
constexpr std::string_view kLocation = "Location:";
constexpr std::string_view kContentType = "Content-Type:";

// A fixed body is given room for its announced length at once, but a lying
// server must not make us reserve gigabytes for nothing.
constexpr std::int64_t kMaxReserve = std::int64_t{256} << 20;

// Removes blanks and control characters from both ends.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The byte that, right after `end`, makes one line end of the two: CR LF and
// LF CR are single line ends.
char pairOf(char end)
{
    return end == '\r' ? '\n' : '\r';
}

// The code of a status line "HTTP/x.y NNN text": the decimal number after the
// first blank, or -1 when there is none.
int statusCodeOf(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return -1;
    std::string_view code = line.substr(blank + 1);
    code = code.substr(0, code.find(' '));
    if (code.empty() || code.size() > 9)
        return -1;
    int value = 0;
    for (const char c : code) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

ReplyReader::ReplyReader(ReplyLimits limits, BodySink sink)
    : m_limits(limits), m_sink(std::move(sink))
{}

ReplyState ReplyReader::State() const
{
    switch (m_stage) {
    case Stage::Complete:
        return ReplyState::Complete;
    case Stage::Failed:
        return ReplyState::Failed;
    default:
        return ReplyState::Reading;
    }
}

ReplyState ReplyReader::Feed(std::string_view bytes)
{
    if (!bytes.empty())
        m_anyBytes = true;
    while (!bytes.empty() && State() == ReplyState::Reading) {
        // The second byte of a CR LF or LF CR pair only completes the line end
        // before it, whichever stage that line end led to.
        if (m_pairedEnd != 0) {
            const bool paired = bytes.front() == m_pairedEnd;
            m_pairedEnd = 0;
            if (paired) {
                bytes.remove_prefix(1);
                if (m_pairOf == PairOf::Head && ++m_headBytes > m_limits.maxHeadBytes)
                    failAtLimit(FetchFailure::HeadTooLong, m_limits.maxHeadBytes);
                else if (m_pairOf == PairOf::Framing)
                    countFramingBytes(1);
                continue;
            }
        }
        std::size_t used = 0;
        switch (m_stage) {
        case Stage::HeadStart:
        case Stage::FirstLine:
        case Stage::StatusLine:
        case Stage::Headers:
            used = feedHead(bytes);
            break;
        case Stage::FirstLineBody:
            used = feedFirstLineBody(bytes);
            break;
        case Stage::ChunkSize:
            used = feedChunkSize(bytes);
            break;
        case Stage::FixedBody:
        case Stage::ChunkData:
        case Stage::UntilClose:
            used = feedData(bytes);
            break;
        case Stage::Complete:
        case Stage::Failed:
            break;
        }
        bytes.remove_prefix(used);
    }
    return State();
}

// Head bytes are taken up to and including the next line end, so that the
// caller sees every line end's pair byte.
std::size_t ReplyReader::feedHead(std::string_view bytes)
{
    if (m_stage == Stage::StatusLine || m_stage == Stage::Headers) {
        // The rest of a known head line is taken in one piece.
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::size_t used = end == std::string_view::npos ? bytes.size() : end + 1;
        m_headBytes += static_cast<std::int64_t>(used);
        if (m_headBytes > m_limits.maxHeadBytes) {
            failAtLimit(FetchFailure::HeadTooLong, m_limits.maxHeadBytes);
            return bytes.size();
        }
        m_line.append(bytes.data(), used - (end == std::string_view::npos ? 0 : 1));
        if (end != std::string_view::npos) {
            m_pairedEnd = pairOf(bytes[end]);
            m_pairOf = PairOf::Head;
            endHeadLine();
        }
        return used;
    }
    // Before and in the first line's first bytes, one byte at a time.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (++m_headBytes > m_limits.maxHeadBytes) {
            failAtLimit(FetchFailure::HeadTooLong, m_limits.maxHeadBytes);
            return i + 1;
        }
        if (isLineEnd(c)) {
            m_pairedEnd = pairOf(c);
            m_pairOf = PairOf::Head;
            endHeadLine();
            return i + 1;
        }
        if (m_stage == Stage::HeadStart)
            m_stage = Stage::FirstLine;
        m_line += c;
        if (m_stage == Stage::FirstLine && m_line.size() == kStatusPrefix.size()) {
            if (!StartsWithIgnoringAsciiCase(m_line, kStatusPrefix)) {
                // No status line: the page starts here. Its first line is
                // copied to the body as it comes, without waiting for its end.
                m_stage = Stage::FirstLineBody;
                if (countBodyBytes(m_line.size()))
                    takeBody(m_line);
                m_line.clear();
                return i + 1;
            }
            m_stage = Stage::StatusLine;
        }
    }
    return bytes.size();
}

void ReplyReader::endHeadLine()
{
    switch (m_stage) {
    case Stage::HeadStart:
        // Empty lines before the first line are skipped.
        break;
    case Stage::FirstLine:
        // A first line too short to begin with "HTTP/".
        takeFirstLineAsBody();
        break;
    case Stage::StatusLine:
        m_statusCode = statusCodeOf(m_line);
        m_line.clear();
        m_stage = Stage::Headers;
        break;
    case Stage::Headers:
        if (m_line.empty()) {
            endHead();
        } else {
            applyHeader(m_line);
            m_line.clear();
        }
        break;
    default:
        break;
    }
}

// A first line that is no status line is the start of the body, with CR LF as
// its line end; the rest of the reply follows it until the connection closes.
void ReplyReader::takeFirstLineAsBody()
{
    m_pairOf = PairOf::Body;
    m_stage = Stage::UntilClose;
    if (countBodyBytes(m_line.size() + 2)) {
        m_line += "\r\n";
        takeBody(m_line);
    }
    m_line.clear();
}

std::size_t ReplyReader::feedFirstLineBody(std::string_view bytes)
{
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view part = bytes.substr(0, end);
    if (!countBodyBytes(part.size()))
        return bytes.size();
    takeBody(part);
    if (end == std::string_view::npos)
        return bytes.size();
    m_pairedEnd = pairOf(bytes[end]);
    m_line.clear();
    takeFirstLineAsBody();
    return end + 1;
}

// Header lines are recognised by their beginning, in the order they come; the
// last one that chooses a body form decides.
void ReplyReader::applyHeader(std::string_view line)
{
    if (StartsWithIgnoringAsciiCase(line, kContentLength)) {
        const std::size_t blank = line.find(' ');
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view() : trimmed(line.substr(blank + 1));
        // A value that is no 32-bit integer chooses nothing.
        std::int32_t length = 0;
        if (TryStrToInt(value, length)) {
            m_mode = BodyMode::Length;
            m_length = length;
        }
    } else if (StartsWithIgnoringAsciiCase(line, kTransferEncoding)) {
        if (ContainsIgnoringAsciiCase(line.substr(kTransferEncoding.size()), "CHUNKED"))
            m_mode = BodyMode::Chunked;
    } else if (StartsWithIgnoringAsciiCase(line, kLocation)) {
        // A reply with two is broken; the first is the one a reader meets.
        if (!m_location)
            m_location = std::string(trimmed(line.substr(kLocation.size())));
    } else if (StartsWithIgnoringAsciiCase(line, kContentType)) {
        if (!m_contentType)
            m_contentType = std::string(trimmed(line.substr(kContentType.size())));
    }
}

void ReplyReader::endHead()
{
    m_line.clear();
    m_line.shrink_to_fit();
    // These replies never have a body, whatever their headers say.
    if (m_statusCode == 204 || m_statusCode == 304) {
        complete();
        return;
    }
    switch (m_mode) {
    case BodyMode::Length:
        if (m_length < 1) {
            complete();
        } else if (m_length > m_limits.maxBodyBytes) {
            failAtLimit(FetchFailure::PageTooLong, m_limits.maxBodyBytes);
        } else {
            m_remaining = m_length;
            if (!m_sink)
                m_body.reserve(static_cast<std::size_t>(std::min(m_length, kMaxReserve)));
            m_stage = Stage::FixedBody;
        }
        break;
    case BodyMode::Chunked:
        m_stage = Stage::ChunkSize;
        break;
    case BodyMode::UntilClose:
        m_stage = Stage::UntilClose;
        break;
    }
}

std::size_t ReplyReader::feedChunkSize(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Framing is no page text, but it has a limit of its own, so that a
        // server sending endless size lines or empty lines is stopped too.
        if (!countFramingBytes(1))
            return i + 1;
        if (isLineEnd(c)) {
            m_pairedEnd = pairOf(c);
            m_pairOf = PairOf::Framing;
            endChunkSizeLine();
            return i + 1;
        }
        ++m_lineBytes;
        // Only the text up to the first blank and then the first ";" matters:
        // the rest of the line (chunk extensions) is not kept.
        if (m_sizeTextEnded)
            continue;
        if (c == ' ' || c == ';')
            m_sizeTextEnded = true;
        else if (static_cast<std::int64_t>(m_line.size()) < kMaxChunkSizeText)
            m_line += c;
        else
            m_sizeTextTooLong = true;
    }
    return bytes.size();
}

void ReplyReader::endChunkSizeLine()
{
    if (m_lineBytes == 0)
        return; // empty lines (such as the one after each chunk's data) are skipped
    std::int32_t size = 0;
    const bool isNumber =
        !m_sizeTextTooLong && TryStrToInt("$" + std::string(trimmed(m_line)), size);
    m_line.clear();
    m_lineBytes = 0;
    m_sizeTextEnded = false;
    m_sizeTextTooLong = false;
    // A size of 0, or a line that is no hexadecimal number, ends the body;
    // trailer lines after it are not read.
    if (!isNumber || size <= 0) {
        complete();
        return;
    }
    m_remaining = size;
    m_stage = Stage::ChunkData;
}

std::size_t ReplyReader::feedData(std::string_view bytes)
{
    std::size_t take = bytes.size();
    if (m_stage != Stage::UntilClose)
        take = static_cast<std::size_t>(std::min<std::int64_t>(m_remaining, take));
    // A fixed body was checked against the limit when its length was read.
    if (m_stage != Stage::FixedBody && !countBodyBytes(take))
        return bytes.size();
    if (m_stage == Stage::ChunkData)
        m_framingBytes = 0; // a run of framing ends with data
    takeBody(bytes.substr(0, take));
    if (m_stage == Stage::UntilClose)
        return take;
    m_remaining -= static_cast<std::int64_t>(take);
    if (m_remaining == 0) {
        if (m_stage == Stage::FixedBody)
            complete();
        else
            m_stage = Stage::ChunkSize;
    }
    return take;
}

bool ReplyReader::countBodyBytes(std::size_t count)
{
    m_bodyBytes += static_cast<std::int64_t>(count);
    if (m_bodyBytes <= m_limits.maxBodyBytes)
        return true;
    failAtLimit(FetchFailure::PageTooLong, m_limits.maxBodyBytes);
    return false;
}

// The body's bytes, once counted, go to the sink or into the body.
void ReplyReader::takeBody(std::string_view bytes)
{
    if (bytes.empty())
        return;
    m_bodyTaken += static_cast<std::int64_t>(bytes.size());
    if (m_sink)
        m_sink(bytes);
    else
        m_body.append(bytes);
}

bool ReplyReader::countFramingBytes(std::size_t count)
{
    m_framingBytes += static_cast<std::int64_t>(count);
    if (m_framingBytes <= m_limits.maxChunkFramingBytes)
        return true;
    failAtLimit(FetchFailure::FramingTooLong, m_limits.maxChunkFramingBytes);
    return false;
}

ReplyState ReplyReader::Finish(ReplyEnd end)
{
    if (State() != ReplyState::Reading)
        return State();
    if (end == ReplyEnd::TimedOut) {
        fail(FetchError{.kind = FetchFailure::TimedOut});
        return State();
    }
    switch (m_stage) {
    case Stage::HeadStart:
        failClosedIn(m_anyBytes ? ReplyPart::Head : ReplyPart::Nothing);
        break;
    case Stage::FirstLine:
    case Stage::FirstLineBody:
        // The first line, ended by the close, is no status line.
        takeFirstLineAsBody();
        complete();
        break;
    case Stage::StatusLine:
    case Stage::Headers:
        failClosedIn(ReplyPart::Head);
        break;
    case Stage::FixedBody:
        fail(FetchError{.kind = FetchFailure::ClosedEarly,
                        .closedIn = ReplyPart::Body,
                        .received = m_length - m_remaining,
                        .expected = m_length});
        break;
    case Stage::ChunkSize:
        // A size line cut by the close is still read as a line.
        if (m_lineBytes > 0)
            endChunkSizeLine();
        if (m_stage != Stage::Complete)
            failClosedIn(ReplyPart::ChunkSize);
        break;
    case Stage::ChunkData:
        failClosedIn(ReplyPart::Chunk);
        break;
    case Stage::UntilClose:
        complete();
        break;
    case Stage::Complete:
    case Stage::Failed:
        break;
    }
    return State();
}

void ReplyReader::complete()
{
    if (m_stage != Stage::Failed)
        m_stage = Stage::Complete;
}

void ReplyReader::fail(FetchError failure)
{
    m_stage = Stage::Failed;
    m_failure = std::move(failure);
    m_body.clear();
    m_body.shrink_to_fit();
}

void ReplyReader::failAtLimit(FetchFailure kind, std::int64_t limit)
{
    fail(FetchError{.kind = kind, .limit = limit});
}

void ReplyReader::failClosedIn(ReplyPart part)
{
    fail(FetchError{.kind = FetchFailure::ClosedEarly, .closedIn = part});
}

} // namespace ardvane
