#include "core/parser/findnocase.h"

#include "core/parser/casetables.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE2__)
#define ARDVANE_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace ardvane {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// One addition per search, not per byte: the count costs nothing that shows.
thread_local std::size_t t_searchedCandidates = 0;

// The exact rule at index i; the caller has made sure that the pattern fits.
// The further bytes are compared from the last one back to the second.
inline bool matchesAt(const CaseTables &tables, const std::uint8_t *text, std::size_t i,
                      const std::uint8_t *pattern, std::size_t length)
{
    if (tables.lower[pattern[0]] != tables.lower[text[i]])
        return false;
    for (std::size_t k = length - 1; k >= 1; --k) {
        const std::uint8_t c = text[i + k];
        if (pattern[k] != c && pattern[k] != tables.swapped[c])
            return false;
    }
    return true;
}

// Candidates from..last one at a time: one table lookup for most of them.
std::size_t findPortable(const CaseTables &tables, const std::uint8_t *text, std::size_t from,
                         std::size_t last, const std::uint8_t *pattern, std::size_t length)
{
    const std::uint8_t first = tables.lower[pattern[0]];
    for (std::size_t i = from; i <= last; ++i) {
        if (tables.lower[text[i]] == first && matchesAt(tables, text, i, pattern, length))
            return i;
    }
    return npos;
}

// Checks the candidates whose bits are set in `mask` (bit b = index base + b).
inline std::size_t verifyMask(const CaseTables &tables, std::uint32_t mask,
                              const std::uint8_t *text, std::size_t base,
                              const std::uint8_t *pattern, std::size_t length)
{
    while (mask != 0) {
        const std::size_t i = base + static_cast<std::size_t>(__builtin_ctz(mask));
        if (matchesAt(tables, text, i, pattern, length))
            return i;
        mask &= mask - 1;
    }
    return npos;
}

#ifdef ARDVANE_X86_KERNELS

std::size_t findSse2(const CaseTables &tables, const std::uint8_t *text, std::size_t from,
                     std::size_t last, const std::uint8_t *pattern, std::size_t length)
{
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(static_cast<char>(pattern[0] | 0x20));
    const __m128i final = _mm_set1_epi8(static_cast<char>(pattern[length - 1] | 0x20));
    std::size_t i = from;
    // Each step covers candidates i..i+15; the last byte read is
    // text[i + 15 + length - 1], which stays inside the text while i + 15 <= last.
    for (; i + 15 <= last; i += 16) {
        const __m128i head =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)), fold);
        const __m128i tail = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + length - 1)), fold);
        const __m128i hits =
            _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, final));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            const std::size_t found = verifyMask(tables, mask, text, i, pattern, length);
            if (found != npos)
                return found;
        }
    }
    return i <= last ? findPortable(tables, text, i, last, pattern, length) : npos;
}

__attribute__((target("avx2"))) std::size_t findAvx2(const CaseTables &tables,
                                                     const std::uint8_t *text, std::size_t from,
                                                     std::size_t last, const std::uint8_t *pattern,
                                                     std::size_t length)
{
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(pattern[0] | 0x20));
    const __m256i final = _mm256_set1_epi8(static_cast<char>(pattern[length - 1] | 0x20));
    std::size_t i = from;
    for (; i + 31 <= last; i += 32) {
        const __m256i head =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i)), fold);
        const __m256i tail = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + length - 1)), fold);
        const __m256i hits =
            _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, final));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
        if (mask != 0) {
            const std::size_t found = verifyMask(tables, mask, text, i, pattern, length);
            if (found != npos)
                return found;
        }
    }
    // The rest (fewer than 32 candidates) goes 16 at a time, then singly.
    return i <= last ? findSse2(tables, text, i, last, pattern, length) : npos;
}

#endif

SearchKernel detectBestKernel()
{
#ifdef ARDVANE_X86_KERNELS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? SearchKernel::Avx2 : SearchKernel::Sse2;
#else
    return SearchKernel::Portable;
#endif
}

} // namespace

bool SearchKernelAvailable(SearchKernel kernel)
{
    switch (kernel) {
    case SearchKernel::Portable:
        return true;
    case SearchKernel::Sse2:
        return BestSearchKernel() != SearchKernel::Portable;
    case SearchKernel::Avx2:
        return BestSearchKernel() == SearchKernel::Avx2;
    }
    return false;
}

SearchKernel BestSearchKernel()
{
    static const SearchKernel best = detectBestKernel();
    return best;
}

namespace {

// The search with `kernel`, which is available. The parser calls it twice
// for every find of a dense page, where a find is some fifty bytes on: the
// calls themselves must cost little beside the bytes they go through.
std::size_t findWith(SearchKernel kernel, std::string_view pattern, std::string_view text,
                     std::size_t from)
{
    const std::size_t length = pattern.size();
    if (length == 0 || length > text.size() || from > text.size() - length)
        return npos;
    const std::size_t last = text.size() - length;
    const auto *t = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto *p = reinterpret_cast<const std::uint8_t *>(pattern.data());
    const CaseTables &tables = caseTables();
    if (!tables.foldsByBit5)
        kernel = SearchKernel::Portable;
    std::size_t found = npos;
    switch (kernel) {
#ifdef ARDVANE_X86_KERNELS
    case SearchKernel::Avx2:
        found = findAvx2(tables, t, from, last, p, length);
        break;
    case SearchKernel::Sse2:
        found = findSse2(tables, t, from, last, p, length);
        break;
#endif
    default:
        found = findPortable(tables, t, from, last, p, length);
        break;
    }
    t_searchedCandidates += (found == npos ? last + 1 : found) - from;
    return found;
}

// Chosen once: the kernel every search of the program's own runs with.
const SearchKernel g_bestKernel = BestSearchKernel();

} // namespace

std::size_t FindNoCaseIndex(std::string_view pattern, std::string_view text, std::size_t from)
{
    return findWith(g_bestKernel, pattern, text, from);
}

std::size_t FindNoCaseIndex(SearchKernel kernel, std::string_view pattern, std::string_view text,
                            std::size_t from)
{
    return findWith(SearchKernelAvailable(kernel) ? kernel : SearchKernel::Portable, pattern, text,
                    from);
}

std::size_t SearchedCandidates()
{
    return t_searchedCandidates;
}

} // namespace ardvane
