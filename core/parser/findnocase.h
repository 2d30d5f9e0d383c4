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

#include <cstddef>
#include <string_view>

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

// The candidates the searches on the calling thread have passed over so far:
// for every call, from `from` up to the match, or to the last candidate when
// there is none. A test of the work an analysis does reads it before and
// after: a text whose every byte is passed over a bounded number of times
// costs linear time, whatever its shape.
std::size_t SearchedCandidates();

} // namespace ardvane
