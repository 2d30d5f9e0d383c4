#pragma once
// The named character references of HTML: every name (without its "&"; the
// legacy names appear both with and without their ";") and the text it
// stands for, in UTF-8. Pure data, generated into namedreferences.cpp by
// scripts/gen_html_entities.py.

#include <cstddef>
#include <string_view>

namespace ardvane {

struct NamedReference
{
    std::string_view name; // e.g. "amp;" or "amp"; ASCII letters, digits and ";"
    std::string_view text; // UTF-8, one or two code points
};

// The table, sorted by name byte by byte (so "amp" comes right before "amp;").
extern const NamedReference kNamedReferences[];
extern const std::size_t kNamedReferenceCount;

// The length of the longest name, ";" included.
constexpr std::size_t kLongestReferenceName = 32;

} // namespace ardvane
