#pragma once
// The parser's case-insensitive search, with vector kernels.
//
// Matching rule at a candidate index i of `text` (0-based here): the
// pattern's first byte matches when it and text[i] have the same lower-case
// form; every further byte pattern[k] matches when it equals text[i + k] or
// the swapped-case form of text[i + k]. Forms come from caseTables(). For
// letters this is matching without regard to case; other bytes must be equal.
//
// The vector kernels compare the pattern's first and last bytes at 16 or 32
// candidates at once, both sides folded with OR 0x20, and check each
// surviving candidate by the exact rule. The fold is only a prefilter: it
// also merges non-letters such as '@' and '`', which the exact check then
// tells apart. When the case tables hold forms that the fold could separate,
// every kernel takes the byte-at-a-time path, so no true match is skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

enum class SearchKernel {
    Portable, // one candidate at a time through the lower-case table
    Sse2,     // 16 candidates at a time (every x86-64 processor)
    Avx2,     // 32 candidates at a time (chosen when the processor has it)
};

// True when `kernel` can run on this build and processor.
bool SearchKernelAvailable(SearchKernel kernel);

// The fastest kernel available, chosen once at the first call.
SearchKernel BestSearchKernel();

// The smallest index i >= from at which `pattern` lies wholly inside `text`
// and matches by the rule above, or std::string_view::npos when there is
// none or the pattern is empty.
std::size_t FindNoCaseIndex(std::string_view pattern, std::string_view text, std::size_t from);

// As above with a chosen kernel; a kernel that is not available falls back
// to the portable one. For tests and benchmarks.
std::size_t FindNoCaseIndex(SearchKernel kernel, std::string_view pattern, std::string_view text,
                            std::size_t from);

struct CaseTables;

// One pattern prepared for many searches: FindNoCaseIndex's results at a
// smaller cost per call, for the parser's start and end texts, which it
// looks for again and again some fifty bytes apart.
//
// The work that does not depend on the text is done once, here: the case
// tables are read for every pattern byte, and where the bytes each position
// accepts are the byte alone or the two bytes that differ in bit 0x20 only
// (always so when the tables fold by that bit), a candidate is checked by a
// vector compare of the text's bytes, OR'd with a mask, with the pattern's;
// otherwise byte by byte through a copy of the tables. Copies of the object
// are independent of the pattern's storage and of later SetCaseTables.
class NoCaseSearch
{
public:
    // The empty pattern: finds nothing.
    NoCaseSearch() = default;
    // With the best kernel and the case tables in force now.
    explicit NoCaseSearch(std::string_view pattern);
    // With a chosen kernel; one that is not available falls back to the
    // portable one. For tests and benchmarks.
    NoCaseSearch(SearchKernel kernel, std::string_view pattern);

    // Exactly FindNoCaseIndex(pattern, text, from) under the case tables of
    // the construction, and counted in SearchedCandidates() the same way.
    std::size_t Find(std::string_view text, std::size_t from) const
    {
        const std::size_t length = m_pattern.size();
        if (length == 0 || length > text.size() || from > text.size() - length)
            return std::string_view::npos;
        return m_run(*this, text, from);
    }

    // The pattern's length in bytes.
    std::size_t Size() const { return m_pattern.size(); }

private:
    friend struct NoCaseSearchKernels;
    using Run = std::size_t (*)(const NoCaseSearch &, std::string_view, std::size_t);

    std::string m_pattern;
    // The kernel, with the text's length and `from` checked.
    Run m_run = nullptr;
    // The prefilter of the vector kernels, each byte 32 times: a candidate i
    // passes when (text[i] | firstOr) == firstWant and likewise for the
    // pattern's last byte. Exact for those two bytes.
    std::array<std::uint8_t, 32> m_firstOr{};
    std::array<std::uint8_t, 32> m_firstWant{};
    std::array<std::uint8_t, 32> m_lastOr{};
    std::array<std::uint8_t, 32> m_lastWant{};
    // Per pattern byte the mask to OR a text byte with and the value it must
    // then have, with 16 bytes before and after that accept any byte (OR
    // 0xFF, want 0xFF), so that a 16-byte compare may start before the
    // pattern or run past its end. Both arrays in one: ORs, then wants.
    std::vector<std::uint8_t> m_verify;
    // The tables of the construction, kept only when some pattern byte
    // accepts bytes that no mask describes.
    std::shared_ptr<const CaseTables> m_tables;
};

// The candidates the searches on the calling thread have passed over so far:
// for every call, from `from` up to the match, or to the last candidate when
// there is none. A test of the work an analysis does reads it before and
// after: a text whose every byte is passed over a bounded number of times
// costs linear time, whatever its shape.
std::size_t SearchedCandidates();

} // namespace ardvane
