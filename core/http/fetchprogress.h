#pragma once
// How far a page's fetch has come, as the fetch reports it while the page
// arrives and a progress display shows it.

#include <cstdint>

namespace ardvane {

// How far a fetch has come.
struct FetchProgress
{
    // The page's bytes received so far.
    std::int64_t received = 0;
    // The page's length as the reply's Content-Length gives it; -1 when the
    // reply gave none (yet).
    std::int64_t total = -1;
};

} // namespace ardvane
