#include "core/base/crlfwriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ardvane {

namespace {

constexpr char kCrLf[] = {'\r', '\n'};

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// True when one of the eight bytes of `word` is 0: the lowest byte that is
// borrows into its high bit, which no other byte can set without being 0.
constexpr bool hasZeroByte(std::uint64_t word)
{
    return ((word - kOnes) & ~word & kHighs) != 0;
}

bool isLineByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The first CR, LF or NUL in [from, to), or `to`. Sixteen or eight bytes
// are looked at in one step: on a page most bytes are none of the three.
const char *findLineByte(const char *from, const char *to)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (to - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                         _mm_cmpeq_epi8(bytes, nul));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        from += 16;
    }
#endif
    while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (hasZeroByte(word) || hasZeroByte(word ^ (kOnes * '\r')) ||
            hasZeroByte(word ^ (kOnes * '\n')))
            break;
        from += 8;
    }
    while (from < to && !isLineByte(*from))
        ++from;
    return from;
}

} // namespace

CrLfWriter::CrLfWriter(Sink sink, std::size_t blockBytes)
    : CrLfWriter(std::move(sink), Room(), blockBytes)
{}

CrLfWriter::CrLfWriter(Sink sink, Room room, std::size_t blockBytes)
    : m_sink(std::move(sink)), m_room(std::move(room)),
      m_blockBytes(std::max<std::size_t>(blockBytes, 2))
{}

CrLfWriter::~CrLfWriter() = default;

void CrLfWriter::Write(std::string_view bytes)
{
    if (m_ended || bytes.empty())
        return;
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *at = begin;
    if (m_skipLf) {
        m_skipLf = false;
        if (*at == '\n')
            ++at;
    }
    // Whether a line is open just before `p`: the byte before it tells, or,
    // at the piece's start, the pieces before.
    const auto openBefore = [this, begin](const char *p) {
        return p > begin ? !isLineEnd(p[-1]) : m_lineOpen;
    };
    const char *run = at; // bytes taken as they are, not yet appended
    for (;;) {
        at = findLineByte(at, end);
        if (at == end)
            break;
        if (*at == '\r' && end - at >= 2 && at[1] == '\n') {
            at += 2; // already the output's line end: it stays in the run
            continue;
        }
        if (*at == '\0') {
            append(run, at);
            if (openBefore(at))
                append(kCrLf, kCrLf + 2);
            m_lineOpen = false;
            m_ended = true;
            return;
        }
        // A lone LF, or a CR that no LF follows in this piece.
        appendLine(run, at);
        m_skipLf = *at == '\r' && at + 1 == end;
        ++at;
        // Empty lines that follow (LF after a line end) are written two
        // bytes at a time, without a search each: a page of line breaks
        // costs no more than a page of text.
        for (; at < end && *at == '\n'; ++at) {
            if (m_block && m_used + 2 <= m_blockRoom) {
                m_block[m_used] = '\r';
                m_block[m_used + 1] = '\n';
                m_used += 2;
            } else {
                append(kCrLf, kCrLf + 2);
            }
        }
        run = at;
    }
    append(run, end);
    m_lineOpen = openBefore(end);
}

void CrLfWriter::Finish()
{
    if (!m_ended && m_lineOpen)
        append(kCrLf, kCrLf + 2);
    m_lineOpen = false;
    m_ended = true;
    flush();
}

void CrLfWriter::appendLine(const char *from, const char *to)
{
    const std::size_t count = static_cast<std::size_t>(to - from);
    if (m_block && m_used + count + 2 <= m_blockRoom) {
        // Most lines fit where the block stands: one copy, no checks.
        char *const at = m_block + m_used;
        std::memcpy(at, from, count);
        at[count] = '\r';
        at[count + 1] = '\n';
        m_used += count + 2;
        return;
    }
    append(from, to);
    append(kCrLf, kCrLf + 2);
}

void CrLfWriter::append(const char *from, const char *to)
{
    std::size_t count = static_cast<std::size_t>(to - from);
    if (count == 0)
        return;
    if (m_used == 0 && count >= m_blockBytes) {
        // A run as long as a block goes out as it is, without a copy.
        m_written += count;
        m_sink(std::string_view(from, count));
        return;
    }
    while (count > 0) {
        if (!m_block)
            beginBlock();
        const std::size_t part = std::min(count, m_blockRoom - m_used);
        std::memcpy(m_block + m_used, from, part);
        m_used += part;
        from += part;
        count -= part;
        if (m_used == m_blockRoom)
            flush();
    }
}

void CrLfWriter::beginBlock()
{
    if (m_room) {
        const std::span<char> room = m_room();
        if (room.size() >= 2) {
            m_block = room.data();
            m_blockRoom = std::min(room.size(), m_blockBytes);
            return;
        }
    }
    if (!m_ownBlock)
        m_ownBlock.reset(new char[m_blockBytes]);
    m_block = m_ownBlock.get();
    m_blockRoom = m_blockBytes;
}

void CrLfWriter::flush()
{
    if (m_used == 0)
        return;
    const std::string_view block(m_block, m_used);
    m_used = 0;
    // A block in the room given is the sink's from now on: the next one
    // asks for room anew.
    if (m_block != m_ownBlock.get())
        m_block = nullptr;
    m_written += block.size();
    m_sink(block);
}

} // namespace ardvane
