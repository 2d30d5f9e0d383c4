#include "core/base/stringlist.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/memoryadvice.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ardvane {

namespace {

// The first CR or LF in [p, end), or end. Pages have lines of a hundred bytes
// and more, so the search looks at sixteen bytes at a time.
const char *findLineEnd(const char *p, const char *const end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The last CR or LF in [begin, end), or nullptr. Joining a text in its own
// storage walks it from the end.
const char *findLastLineEnd(const char *const begin, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
        end -= 16;
    }
#endif
    while (end > begin) {
        --end;
        if (*end == '\r' || *end == '\n')
            return end;
    }
    return nullptr;
}

// `bytes` up to its first NUL, which ends the text.
std::string_view beforeNul(std::string_view bytes)
{
    const void *nul = std::memchr(bytes.data(), '\0', bytes.size());
    if (nul != nullptr)
        bytes = bytes.substr(
            0, static_cast<std::size_t>(static_cast<const char *>(nul) - bytes.data()));
    return bytes;
}

// Calls `emit(line)` for every line of `bytes` (which holds no NUL) by the
// loading rules: a line ends at CR, LF or CR LF; LF CR is two line ends; a
// last line without a line end still counts.
template <typename Emit> void forEachLine(std::string_view bytes, Emit emit)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *q = findLineEnd(p, end);
        emit(std::string_view(p, static_cast<std::size_t>(q - p)));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else if (q < end)
            ++q;
        p = q;
    }
}

} // namespace

std::string_view TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return at(static_cast<std::size_t>(index));
}

void TStringList::Put(int index, std::string_view line)
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    Span &span = m_spans[static_cast<std::size_t>(index)];
    if (line.size() <= span.length) {
        // memmove: the new line may be a part of the old one.
        if (!line.empty())
            std::memmove(m_bytes.data() + span.offset, line.data(), line.size());
        m_deadBytes += span.length - line.size();
        span.length = line.size();
    } else {
        const std::size_t offset = m_bytes.size();
        m_bytes.append(line);
        m_deadBytes += span.length;
        span = Span{offset, line.size()};
    }
    compactWhenWasteful();
}

void TStringList::Add(std::string_view line)
{
    const std::size_t offset = m_bytes.size();
    m_bytes.append(line);
    m_spans.push_back(Span{offset, line.size()});
}

void TStringList::Reserve(std::size_t lines, std::size_t bytes)
{
    auto grown = [](std::size_t capacity, std::size_t needed) {
        return needed <= capacity ? capacity : std::max(needed, capacity + capacity / 2);
    };
    ReserveLarge(m_spans, grown(m_spans.capacity(), m_spans.size() + lines));
    ReserveLarge(m_bytes, grown(m_bytes.capacity(), m_bytes.size() + bytes));
}

std::size_t TStringList::OverheadBytes() const
{
    return m_spans.capacity() * sizeof(Span) + m_bytes.capacity() - (m_bytes.size() - m_deadBytes);
}

void TStringList::Clear()
{
    // A small list keeps its room for the next lines (the parser refills one
    // for every find); a large one gives its memory back.
    constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
    m_bytes.clear();
    m_spans.clear();
    if (m_bytes.capacity() > kKeptBytes)
        std::string().swap(m_bytes);
    if (m_spans.capacity() * sizeof(Span) > kKeptBytes)
        std::vector<Span>().swap(m_spans);
    m_deadBytes = 0;
}

void TStringList::compactWhenWasteful()
{
    if (m_deadBytes <= 4096 || m_deadBytes <= m_bytes.size() / 2)
        return;
    std::string compact;
    compact.reserve(m_bytes.size() - m_deadBytes);
    for (Span &span : m_spans) {
        const std::size_t offset = compact.size();
        compact.append(m_bytes, span.offset, span.length);
        span.offset = offset;
    }
    m_bytes.swap(compact);
    m_deadBytes = 0;
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const Span &span : m_spans)
        size += span.length + 2;
    std::string text;
    ReserveLarge(text, size);
    WriteText([&text](std::string_view block) { text += block; });
    return text;
}

void TStringList::SetText(std::string_view text)
{
    // Copied first: `text` may be a line of this list.
    text = beforeNul(text);
    std::string bytes;
    ReserveLarge(bytes, text.size());
    bytes.append(text);
    SetText(std::move(bytes));
}

void TStringList::SetText(std::string &&text)
{
    std::string bytes = std::move(text);
    bytes.resize(beforeNul(bytes).size());
    m_bytes = std::move(bytes);
    m_deadBytes = 0;
    loadLines();
}

void TStringList::loadLines()
{
    // Counted first, so that the spans take one allocation of the right size.
    std::size_t count = 0;
    forEachLine(m_bytes, [&count](std::string_view) { ++count; });
    std::vector<Span>().swap(m_spans);
    ReserveLarge(m_spans, count);
    const char *const base = m_bytes.data();
    forEachLine(m_bytes, [this, base](std::string_view line) {
        m_spans.push_back(Span{static_cast<std::size_t>(line.data() - base), line.size()});
    });
}

std::vector<std::string> TStringList::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_spans.size());
    for (std::size_t i = 0; i < m_spans.size(); ++i)
        lines.emplace_back(at(i));
    return lines;
}

std::string TStringList::NormalizedText(std::string_view bytes)
{
    bytes = beforeNul(bytes);
    // Every line gets CR LF; measure first to allocate once.
    std::size_t size = 0;
    forEachLine(bytes, [&size](std::string_view line) { size += line.size() + 2; });
    std::string text;
    ReserveLarge(text, size);
    forEachLine(bytes, [&text](std::string_view line) {
        text += line;
        text += "\r\n";
    });
    return text;
}

TStringList::TextForm TStringList::CheckTextForm(std::string_view bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // Normal means: every LF has a CR just before it and every CR an LF just
    // after it. So the LFs of a block stand exactly one place after its CRs,
    // the first one after a CR that ended the block before.
    bool afterCr = false;
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, nul)) != 0)
            break; // the byte-at-a-time loop finds where the text ends
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        if (lfs != (((crs << 1) | (afterCr ? 1u : 0u)) & 0xFFFFu))
            return TextForm{beforeNul(bytes).size(), false};
        afterCr = (crs & 0x8000u) != 0;
        p += 16;
    }
#endif
    for (; p < end && *p != '\0'; ++p) {
        const bool isLf = *p == '\n';
        if (isLf != afterCr)
            return TextForm{beforeNul(bytes).size(), false};
        afterCr = *p == '\r';
    }
    const auto length = static_cast<std::size_t>(p - bytes.data());
    // A lone CR at the end, or a last line without a line end.
    const bool normal = !afterCr && (length == 0 || bytes[length - 1] == '\n');
    return TextForm{length, normal};
}

void TStringList::NormalizeText(std::string &text)
{
    const TextForm form = CheckTextForm(text);
    text.resize(form.length);
    if (form.normal)
        return;
    // Joining adds a byte at every line end that is a lone CR or LF, and CR
    // LF after a last line that has no line end; the text is in its normal
    // form when that adds nothing.
    std::size_t added = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char *q = findLineEnd(p, end);
        if (q == end) {
            added += 2;
            break;
        }
        const bool pair = q[0] == '\r' && end - q >= 2 && q[1] == '\n';
        added += pair ? 0 : 1;
        p = q + (pair ? 2 : 1);
    }
    if (added == 0)
        return;
    // A second copy of a large page costs as much fresh memory again, which
    // some systems hand out far slower than the copying itself: the text is
    // joined where it lies whenever its storage has the room.
    if (text.capacity() - text.size() < added) {
        text = NormalizedText(text);
        return;
    }
    joinInPlace(text, added);
}

void TStringList::joinInPlace(std::string &text, std::size_t added)
{
    // From the end back: every byte moves by the room still to be filled
    // before it, so nothing is overwritten before it has moved. A stretch
    // that only moves is moved whole, at the next line end that adds bytes.
    std::size_t read = text.size(); // the bytes before `read` are still to do
    text.resize(read + added);
    char *const base = text.data();
    std::size_t stretchEnd = read; // [.., stretchEnd) moves by `added` as a whole
    const auto moveStretch = [&](std::size_t from) {
        std::memmove(base + from + added, base + from, stretchEnd - from);
    };
    if (read > 0 && base[read - 1] != '\r' && base[read - 1] != '\n') {
        // The last line has no line end: CR LF after it.
        base[read + added - 2] = '\r';
        base[read + added - 1] = '\n';
        added -= 2;
    }
    while (added > 0) {
        // There is a lone line end before `read` while bytes remain to add.
        const char *hit = findLastLineEnd(base, base + read);
        const auto at = static_cast<std::size_t>(hit - base);
        if (base[at] == '\n' && at > 0 && base[at - 1] == '\r') {
            // CR LF: in its normal form, part of the stretch.
            read = at - 1;
            continue;
        }
        // A lone CR or LF becomes CR LF: what follows it moves, and the
        // room before that takes the pair.
        moveStretch(at + 1);
        base[at + added - 1] = '\r';
        base[at + added] = '\n';
        --added;
        stretchEnd = at;
        read = at;
    }
}

void TStringList::LoadFromFile(const std::string &path)
{
    SetText(ReadWholeFile(path));
}

void TStringList::SaveToFile(const std::string &path) const
{
    WriteNewFile(path, Text());
}

} // namespace ardvane
