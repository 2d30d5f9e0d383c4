/*
 * Finds bytes and counts line breaks in a range of the page, both in the same two stages: 16-byte
 * blocks while they fit, then a byte loop for the rest. The byte loop does all the work where SSE2
 * is absent, so both stages must agree on what they match. No state is kept between calls.
 */
#include "core/html/bytescan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ardvane::html {

std::size_t FindEitherByte(const unsigned char *page, std::size_t from, std::size_t to,
                           unsigned char a, unsigned char b)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= to; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(page + i));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)));
        // Bit n of the mask stands for byte i + n, so the lowest set bit is the earliest match:
        // mask 0x14 (bits 2 and 4) gives i + 2.
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < to; ++i) {
        if (page[i] == a || page[i] == b)
            return i;
    }
    return to;
}

std::size_t CountLineBreaks(const unsigned char *page, std::size_t size, std::size_t from,
                            std::size_t to)
{
    std::size_t count = 0;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // Each step reads bytes i..i+16: the block and the byte after each of
    // its bytes. A break's compare result is -1, so subtracting it counts
    // it in its lane; the byte-wide lane counts are summed before 255 steps
    // can overflow them.
    while (i + 16 < size && i + 16 <= to) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && i + 16 < size && i + 16 <= to; ++step, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(page + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(page + i + 1));
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi8(block, lf),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(block, cr)));
            lanes = _mm_sub_epi8(lanes, breaks);
        }
        // Adds the lanes in two groups of eight, each at most 8 * 255 = 2040, which leaves the
        // totals in 16-bit words 0 and 4.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < to; ++i) {
        // Looking past `to` lets adjoining ranges add up: for CR LF split between them, the first
        // counts 0 and the second 1.
        if (page[i] == '\n' || (page[i] == '\r' && (i + 1 == size || page[i + 1] != '\n')))
            ++count;
    }
    return count;
}

} // namespace ardvane::html
