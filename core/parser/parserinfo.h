#pragma once
// One rule of the key parser.

#include <cstdint>
#include <string>

namespace ardvane {

// A rule as read from its five lines. Its key is not stored here: the rule
// list keeps it beside the object. A new object has empty texts and zero
// numbers, which is also what a rule keeps for the lines that failed to read.
class TParserInfo
{
public:
    std::string StartText;
    std::string EndText;
    // Stored with the rule; no analysis looks at it.
    std::int32_t Reserved = 0;
    // Which stretch of text a find reports: 0 to 3 (see THTMLKeyParser).
    std::int32_t ValueMode = 0;
};

} // namespace ardvane
