#pragma once
// Case tables made to order and the search kernels at hand, for the tests and
// the fuzz target of the key parser's search.

#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ardvane::testing {

// Case tables in which the ASCII letters and the given (upper, lower) pairs
// of codes are letters of each other's case, and every other byte is no
// letter. In each of the `upperOnly` pairs the upper-case letter lowers to
// the other code, which the tables do not class as a letter: a byte is then
// the swapped form of another that is not its own.
inline CaseTables caseTablesWithPairs(const std::vector<std::pair<int, int>> &pairs,
                                      const std::vector<std::pair<int, int>> &upperOnly = {})
{
    std::array<std::uint8_t, 256> lower{};
    std::array<std::uint8_t, 256> upper{};
    std::array<bool, 256> isUpper{};
    std::array<bool, 256> isLower{};
    for (int c = 0; c < 256; ++c)
        lower[c] = upper[c] = static_cast<std::uint8_t>(c);
    std::vector<std::pair<int, int>> all = pairs;
    for (int c = 'A'; c <= 'Z'; ++c)
        all.emplace_back(c, c + ('a' - 'A'));
    for (const auto &[u, l] : all) {
        lower[u] = static_cast<std::uint8_t>(l);
        upper[l] = static_cast<std::uint8_t>(u);
        isUpper[u] = true;
        isLower[l] = true;
    }
    for (const auto &[u, l] : upperOnly) {
        lower[u] = static_cast<std::uint8_t>(l);
        isUpper[u] = true;
    }
    return BuildCaseTables(lower, upper, isUpper, isLower);
}

// The search kernels that this processor can run.
inline std::vector<SearchKernel> availableKernels()
{
    std::vector<SearchKernel> kernels;
    for (SearchKernel kernel : {SearchKernel::Portable, SearchKernel::Sse2, SearchKernel::Avx2}) {
        if (SearchKernelAvailable(kernel))
            kernels.push_back(kernel);
    }
    return kernels;
}

} // namespace ardvane::testing
