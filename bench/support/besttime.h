#pragma once
// The time of work done in this process: the fastest of a few runs, which is
// the one least disturbed by the rest of a shared machine.

#include <algorithm>
#include <chrono>
#include <functional>

namespace ardvane::bench {

// Seconds of the fastest of `repeats` runs of `work`.
inline double bestSeconds(const std::function<void()> &work, int repeats)
{
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

} // namespace ardvane::bench
