#pragma once
// One find of the key parser.

#include <cstdint>

namespace ardvane {

// Positions count the analysed text's characters from 1.
struct TTagInfo
{
    // First character of the start text's match.
    std::int32_t StartPos = 0;
    // Just past the end text's match; the end text's length alone when the
    // end text was not found (its position then counts as 0).
    std::int32_t EndPos = 0;
    // First position of the reported stretch.
    std::int32_t ValueStart = 0;
    // Just past the reported stretch.
    std::int32_t ValueEnd = 0;
    // Index of the rule that made the find.
    std::int32_t RuleIndex = 0;

    friend bool operator==(const TTagInfo &, const TTagInfo &) = default;
};

} // namespace ardvane
