#include "scan/textpieces.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/memoryadvice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace ardvane {

namespace {

// The first `byte` in [from, to), or `to`.
const char *findByte(const char *from, const char *to, char byte)
{
    const void *hit = std::memchr(from, byte, static_cast<std::size_t>(to - from));
    return hit != nullptr ? static_cast<const char *>(hit) : to;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

PieceTextSource::PieceTextSource(int fd, std::string path, Form form, std::size_t pieceBytes)
    : PieceTextSource(
          [fd, path = std::move(path)](char *into, std::size_t most) {
              const long got = ReadAgainWhenInterrupted(fd, into, most);
              if (got < 0)
                  throw CannotOpenFile(FullPath(path), errno);
              return static_cast<std::size_t>(got);
          },
          form, pieceBytes)
{}

PieceTextSource::PieceTextSource(ReadPiece read, Form form, std::size_t pieceBytes)
    : m_read(std::move(read)), m_form(form), m_pieceBytes(std::max<std::size_t>(pieceBytes, 1))
{}

PieceTextSource::~PieceTextSource() = default;

void PieceTextSource::Release(std::size_t offset)
{
    m_released = std::max(m_released, offset);
}

bool PieceTextSource::More()
{
    // The length of the text so far: the held bytes may be let go of below.
    const std::size_t before = m_first + (m_end - m_begin);
    const auto added = [this, before] { return m_first + (m_end - m_begin) > before; };
    while (!m_ended && !added()) {
        makeRoom();
        const std::size_t room = m_capacity - m_end;
        if (m_form == Form::AsIs) {
            const std::size_t got = readPiece(m_buffer + m_end, std::min(m_pieceBytes, room));
            m_ended = got == 0;
            m_end += got;
            continue;
        }
        // A raw byte becomes at most two of the text (a lone line end
        // becomes CR LF); a NUL, which ends it, none but its last line's CR
        // LF. A piece may add nothing: the LF of a CR LF split between two.
        if (!m_piece)
            m_piece.reset(new char[m_pieceBytes]);
        const std::size_t got = readPiece(m_piece.get(), std::min(m_pieceBytes, room / 2));
        if (got == 0) {
            endJoined();
            m_ended = true;
        } else {
            appendJoined(m_piece.get(), m_piece.get() + got);
        }
    }
    return added();
}

std::size_t PieceTextSource::readPiece(char *into, std::size_t most)
{
    const std::uint64_t left = m_mostBytes - m_bytesRead;
    if (left == 0)
        return 0;
    const std::size_t got =
        m_read(into, static_cast<std::size_t>(std::min<std::uint64_t>(most, left)));
    m_bytesRead += got;
    return got;
}

void PieceTextSource::makeRoom()
{
    // Room for one piece and the CR LF that may end the text.
    const std::size_t wanted = m_pieceBytes + 2;
    const std::size_t drop =
        std::min(m_released > m_first ? m_released - m_first : 0, m_end - m_begin);
    m_begin += drop;
    m_first += drop;
    if (m_capacity - m_end >= wanted)
        return;
    const std::size_t kept = m_end - m_begin;
    if (m_capacity > 0 && kept <= m_capacity / 2) {
        // At least half of the buffer is free after the move, four pieces'
        // room: the bytes read before the next move outweigh the ones moved.
        std::memmove(m_buffer, m_buffer + m_begin, kept);
        m_begin = 0;
        m_end = kept;
        return;
    }
    // Most of the buffer is still needed: it grows to twice its size, where
    // it stands when room was set aside for that, so that no byte moves and
    // memory is taken only where the bytes are written.
    const std::size_t capacity = std::max(2 * m_capacity, 4 * wanted);
    if (capacity > m_reserved) {
        // Room for all that the file is known to hold still, so that a
        // page whose finds stay open moves once, when it is still small.
        const std::uint64_t toCome = m_mostBytes == std::numeric_limits<std::uint64_t>::max()
                                         ? 0
                                         : m_mostBytes - m_bytesRead;
        const std::uint64_t textToCome = m_form == Form::Joined ? 2 * toCome + 2 : toCome;
        moveTo(std::max<std::uint64_t>(capacity, kept + textToCome + wanted));
    }
    m_capacity = capacity;
}

void PieceTextSource::moveTo(std::uint64_t room)
{
    // Address space, not memory: the pages are counted as they are written,
    // and a large room is of huge pages, which take one fault where small
    // ones take 512 (and those cost more than the reading).
    if (room > SIZE_MAX / 2)
        throw std::bad_alloc();
    auto larger = std::make_unique<ReservedRoom>(static_cast<std::size_t>(room));
    const std::size_t kept = m_end - m_begin;
    if (kept > 0)
        std::memcpy(larger->Data(), m_buffer + m_begin, kept);
    m_room = std::move(larger);
    m_buffer = m_room->Data();
    m_reserved = m_room->Size();
    m_begin = 0;
    m_end = kept;
}

void PieceTextSource::appendJoined(const char *from, const char *to)
{
    if (m_skipLf) {
        m_skipLf = false;
        if (*from == '\n')
            ++from;
    }
    // The text ends at a NUL byte.
    const char *const stop = findByte(from, to, '\0');
    char *out = m_buffer + m_end;
    const auto copy = [&out](const char *begin, const char *end) {
        const auto count = static_cast<std::size_t>(end - begin);
        std::memcpy(out, begin, count);
        out += count;
    };
    // The next CR and LF, each looked for again only once passed: a page of
    // LF lines is searched for CR once.
    const char *nextCr = from;
    const char *nextLf = from;
    bool crLooked = false;
    bool lfLooked = false;
    const char *run = from; // bytes taken as they are, not yet copied
    const char *at = from;
    for (;;) {
        if (!crLooked || nextCr < at) {
            nextCr = findByte(at, stop, '\r');
            crLooked = true;
        }
        if (!lfLooked || nextLf < at) {
            nextLf = findByte(at, stop, '\n');
            lfLooked = true;
        }
        const char *const hit = std::min(nextCr, nextLf);
        if (hit == stop)
            break;
        if (*hit == '\r' && stop - hit >= 2 && hit[1] == '\n') {
            at = hit + 2; // already the text's line end: it stays in the run
            continue;
        }
        // A lone LF, or a CR that no LF follows in this piece.
        copy(run, hit);
        *out++ = '\r';
        *out++ = '\n';
        m_skipLf = *hit == '\r' && hit + 1 == to;
        at = run = hit + 1;
    }
    copy(run, stop);
    if (stop > from)
        m_lineOpen = !isLineEnd(stop[-1]);
    m_end = static_cast<std::size_t>(out - m_buffer);
    if (stop != to) {
        endJoined();
        m_ended = true;
    }
}

void PieceTextSource::endJoined()
{
    if (m_lineOpen) {
        m_buffer[m_end] = '\r';
        m_buffer[m_end + 1] = '\n';
        m_end += 2;
    }
    m_lineOpen = false;
}

} // namespace ardvane
