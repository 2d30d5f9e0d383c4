#pragma once
// The link rule: the one rule the window scans with, and the scanner's rule
// unless it is given others. Every stretch of text between an anchor's
// `<a href="` (its address attribute with the opening double quote) and the
// `">` after it is one link.

#include "core/base/stringlist.h"

#include <array>
#include <string_view>

namespace ardvane {

// The rule's five lines (see THTMLKeyParser): key, start text, end text, the
// reserved number, value mode 0 (the text between start and end as it is).
inline constexpr std::array<std::string_view, 5> kLinkRule = {"google", "<a href=\"", "\">", "-1",
                                                              "0"};

// The link rule as Parser lines.
inline TStringList LinkRuleLines()
{
    TStringList lines;
    for (const std::string_view line : kLinkRule)
        lines.Add(line);
    return lines;
}

} // namespace ardvane
