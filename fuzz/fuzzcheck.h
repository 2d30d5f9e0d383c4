#pragma once
// The property check of the fuzz targets: a broken property is said on
// standard error and ends the run, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace ardvane::fuzz {

inline void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace ardvane::fuzz
