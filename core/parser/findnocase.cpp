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

namespace {

// The OR mask that describes the bytes pattern byte k accepts under
// `tables`: 0 when it accepts itself alone, 0x20 when it accepts itself and
// the byte that differs in bit 0x20 only; -1 when neither describes them.
int acceptedMask(const CaseTables &tables, std::string_view pattern, std::size_t k)
{
    const auto p = static_cast<std::uint8_t>(pattern[k]);
    for (int mask : {0, 0x20}) {
        bool same = true;
        for (int c = 0; c < 256 && same; ++c) {
            const bool accepted =
                k == 0 ? tables.lower[c] == tables.lower[p] : (c == p || tables.swapped[c] == p);
            same = accepted == ((c | mask) == (p | mask));
        }
        if (same)
            return mask;
    }
    return -1;
}

constexpr std::size_t kVerifyPadding = 16;

} // namespace

// The searches of a NoCaseSearch. Each is called with a pattern that fits
// in the text from `from` on, and counts the candidates it passes over.
struct NoCaseSearchKernels
{
    using Run = NoCaseSearch::Run;

    static const std::uint8_t *bytes(std::string_view s)
    {
        return reinterpret_cast<const std::uint8_t *>(s.data());
    }

    static std::size_t counted(std::size_t found, std::size_t from, std::size_t last)
    {
        t_searchedCandidates += (found == npos ? last + 1 : found) - from;
        return found;
    }

    // The OR masks and the wanted values, from pattern byte 0 on (the
    // padding lies before and after).
    static const std::uint8_t *verifyOr(const NoCaseSearch &search)
    {
        return search.m_verify.data() + kVerifyPadding;
    }
    static const std::uint8_t *verifyWant(const NoCaseSearch &search)
    {
        return search.m_verify.data() + search.m_pattern.size() + 3 * kVerifyPadding;
    }

    // Pattern bytes 1..length-2 at candidate i, one at a time.
    static bool middleMatchesScalar(const std::uint8_t *text, std::size_t i, std::size_t length,
                                    const std::uint8_t *ors, const std::uint8_t *wants)
    {
        for (std::size_t k = 1; k + 1 < length; ++k) {
            if ((text[i + k] | ors[k]) != wants[k])
                return false;
        }
        return true;
    }

    // Portable: one candidate at a time by the masks.
    static std::size_t runMasked(const NoCaseSearch &search, std::string_view text,
                                 std::size_t from)
    {
        const std::uint8_t *t = bytes(text);
        const std::size_t length = search.m_pattern.size();
        const std::size_t last = text.size() - length;
        const std::uint8_t *ors = verifyOr(search);
        const std::uint8_t *wants = verifyWant(search);
        const std::uint8_t firstOr = ors[0], firstWant = wants[0];
        const std::uint8_t lastOr = ors[length - 1], lastWant = wants[length - 1];
        for (std::size_t i = from; i <= last; ++i) {
            if ((t[i] | firstOr) == firstWant && (t[i + length - 1] | lastOr) == lastWant &&
                middleMatchesScalar(t, i, length, ors, wants))
                return counted(i, from, last);
        }
        return counted(npos, from, last);
    }

    // Portable through the tables: for patterns no masks describe.
    static std::size_t runTables(const NoCaseSearch &search, std::string_view text,
                                 std::size_t from)
    {
        const std::size_t last = text.size() - search.m_pattern.size();
        const std::size_t found = findPortable(*search.m_tables, bytes(text), from, last,
                                               bytes(search.m_pattern), search.m_pattern.size());
        return counted(found, from, last);
    }

#ifdef ARDVANE_X86_KERNELS

    // How a vector kernel checks a candidate whose first and last bytes have
    // passed the prefilter, which is exact for those two bytes.
    enum class Check {
        None,  // a pattern of one or two bytes: the prefilter has said it all
        Short, // up to 16 bytes: one 16-byte compare
        Long,  // more: 16 bytes at a time
    };

    // Whether the 16 bytes at text, OR'd with ors, equal wants.
    static inline __attribute__((always_inline)) bool
    equal16(const std::uint8_t *text, const std::uint8_t *ors, const std::uint8_t *wants)
    {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ors));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(wants));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(t, o), w)) == 0xFFFF;
    }

    // The whole pattern at candidate i. No load leaves the text, which holds
    // 16 bytes at least: a short pattern is compared within the 16 bytes
    // from i on, or within the text's last 16 when it lies among them (the
    // padding around its masks accepts the bytes beside it); a long one in
    // steps inside itself, the last step overlapping the one before.
    template <Check check>
    static inline __attribute__((always_inline)) bool
    matchesVector(const std::uint8_t *text, std::size_t lastLoad, std::size_t i, std::size_t length,
                  const std::uint8_t *ors, const std::uint8_t *wants)
    {
        if constexpr (check == Check::None) {
            return true;
        } else if constexpr (check == Check::Short) {
            const std::size_t start = i < lastLoad ? i : lastLoad;
            const std::size_t before = i - start;
            return equal16(text + start, ors - before, wants - before);
        } else {
            for (std::size_t k = 0; k + 16 < length; k += 16) {
                if (!equal16(text + i + k, ors + k, wants + k))
                    return false;
            }
            const std::size_t k = length - 16;
            return equal16(text + i + k, ors + k, wants + k);
        }
    }

    // The first candidate of `mask` (bit b = index base + b) that matches.
    template <Check check>
    static inline __attribute__((always_inline)) std::size_t
    firstMatch(std::uint32_t mask, const std::uint8_t *text, std::size_t lastLoad, std::size_t base,
               std::size_t length, const std::uint8_t *ors, const std::uint8_t *wants)
    {
        while (mask != 0) {
            const std::size_t i = base + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (matchesVector<check>(text, lastLoad, i, length, ors, wants))
                return i;
            mask &= mask - 1;
        }
        return npos;
    }

    // Candidates from..last, `width` at a time, `candidates(i)` giving the
    // mask of those from i on that pass the prefilter; the last step
    // overlaps the one before it and leaves out what that covered. Inlined
    // into each kernel, where the vector instructions are allowed.
    template <std::size_t width, Check check, typename Candidates>
    static inline __attribute__((always_inline)) std::size_t
    steps(const Candidates &candidates, const std::uint8_t *t, std::size_t from, std::size_t last,
          std::size_t lastLoad, std::size_t length, const std::uint8_t *ors,
          const std::uint8_t *wants)
    {
        std::size_t i = from;
        for (; i + width - 1 <= last; i += width) {
            const std::uint32_t mask = candidates(i);
            if (mask != 0) {
                const std::size_t found =
                    firstMatch<check>(mask, t, lastLoad, i, length, ors, wants);
                if (found != npos)
                    return counted(found, from, last);
            }
        }
        std::size_t found = npos;
        if (i <= last) {
            const std::size_t base = last - (width - 1);
            const auto all = static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
            const std::uint32_t mask = candidates(base) & (all << (i - base));
            found = firstMatch<check>(mask, t, lastLoad, base, length, ors, wants);
        }
        return counted(found, from, last);
    }

    // Candidates from..last, 16 at a time; the last step overlaps the one
    // before it and leaves out what that covered. A text too short for one
    // step goes one candidate at a time.
    template <Check check>
    static std::size_t runMaskedSse2(const NoCaseSearch &search, std::string_view text,
                                     std::size_t from)
    {
        const std::uint8_t *t = bytes(text);
        const std::size_t length = search.m_pattern.size();
        const std::size_t last = text.size() - length;
        if (last < 15)
            return runMasked(search, text, from);
        const std::size_t lastLoad = text.size() - 16;
        const std::uint8_t *ors = verifyOr(search);
        const std::uint8_t *wants = verifyWant(search);
        const auto load = [](const std::uint8_t *p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        };
        const __m128i firstOr = load(search.m_firstOr.data());
        const __m128i firstWant = load(search.m_firstWant.data());
        const __m128i lastOr = load(search.m_lastOr.data());
        const __m128i lastWant = load(search.m_lastWant.data());
        const auto candidates = [&](std::size_t i) {
            const __m128i head = _mm_cmpeq_epi8(_mm_or_si128(load(t + i), firstOr), firstWant);
            const __m128i tail =
                _mm_cmpeq_epi8(_mm_or_si128(load(t + i + length - 1), lastOr), lastWant);
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(head, tail)));
        };
        return steps<16, check>(candidates, t, from, last, lastLoad, length, ors, wants);
    }

    __attribute__((target("avx2"))) static inline __attribute__((always_inline)) __m256i
    load32(const std::uint8_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }

    // As runMaskedSse2, 32 candidates at a time; a text too short for one
    // step goes 16 at a time.
    template <Check check>
    __attribute__((target("avx2"))) static std::size_t
    runMaskedAvx2(const NoCaseSearch &search, std::string_view text, std::size_t from)
    {
        const std::uint8_t *t = bytes(text);
        const std::size_t length = search.m_pattern.size();
        const std::size_t last = text.size() - length;
        if (last < 31)
            return runMaskedSse2<check>(search, text, from);
        const std::size_t lastLoad = text.size() - 16;
        const std::uint8_t *ors = verifyOr(search);
        const std::uint8_t *wants = verifyWant(search);
        const __m256i firstOr = load32(search.m_firstOr.data());
        const __m256i firstWant = load32(search.m_firstWant.data());
        const __m256i lastOr = load32(search.m_lastOr.data());
        const __m256i lastWant = load32(search.m_lastWant.data());
        const auto candidates = [&](std::size_t i) __attribute__((target("avx2")))
        {
            const __m256i head =
                _mm256_cmpeq_epi8(_mm256_or_si256(load32(t + i), firstOr), firstWant);
            const __m256i tail =
                _mm256_cmpeq_epi8(_mm256_or_si256(load32(t + i + length - 1), lastOr), lastWant);
            return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(head, tail)));
        };
        return steps<32, check>(candidates, t, from, last, lastLoad, length, ors, wants);
    }

    // The vector kernel for `length` bytes.
    template <Check check> static Run vectorRun(SearchKernel kernel)
    {
        return kernel == SearchKernel::Avx2 ? &runMaskedAvx2<check> : &runMaskedSse2<check>;
    }
    static Run vectorRun(SearchKernel kernel, std::size_t length)
    {
        return length <= 2    ? vectorRun<Check::None>(kernel)
               : length <= 16 ? vectorRun<Check::Short>(kernel)
                              : vectorRun<Check::Long>(kernel);
    }

#endif
};

NoCaseSearch::NoCaseSearch(std::string_view pattern) : NoCaseSearch(BestSearchKernel(), pattern) {}

NoCaseSearch::NoCaseSearch(SearchKernel kernel, std::string_view pattern) : m_pattern(pattern)
{
    const std::size_t length = pattern.size();
    if (length == 0)
        return;
    const CaseTables &tables = caseTables();
    std::vector<int> masks(length);
    bool described = true;
    for (std::size_t k = 0; k < length; ++k) {
        masks[k] = acceptedMask(tables, pattern, k);
        described = described && masks[k] >= 0;
    }
    if (!described) {
        m_tables = std::make_shared<const CaseTables>(tables);
        m_run = &NoCaseSearchKernels::runTables;
        return;
    }
    // ORs, then wants, each with its padding before and after.
    const std::size_t span = length + 2 * kVerifyPadding;
    m_verify.assign(2 * span, 0xFF);
    for (std::size_t k = 0; k < length; ++k) {
        const auto mask = static_cast<std::uint8_t>(masks[k]);
        m_verify[kVerifyPadding + k] = mask;
        m_verify[span + kVerifyPadding + k] = static_cast<std::uint8_t>(pattern[k] | mask);
    }
    m_firstOr.fill(m_verify[kVerifyPadding]);
    m_firstWant.fill(m_verify[span + kVerifyPadding]);
    m_lastOr.fill(m_verify[kVerifyPadding + length - 1]);
    m_lastWant.fill(m_verify[span + kVerifyPadding + length - 1]);
    if (!SearchKernelAvailable(kernel))
        kernel = SearchKernel::Portable;
#ifdef ARDVANE_X86_KERNELS
    if (kernel != SearchKernel::Portable) {
        m_run = NoCaseSearchKernels::vectorRun(kernel, length);
        return;
    }
#endif
    m_run = &NoCaseSearchKernels::runMasked;
}

} // namespace ardvane
