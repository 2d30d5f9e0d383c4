#pragma once
// A link scan's finds and summary as values, for tests that compare two ways
// of scanning one page: every field a find tells, printed whole when a
// comparison fails.

#include "core/html/htmllinks.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ardvane::recorded {

// Everything a find tells but its link text.
struct Found
{
    std::string target;
    std::string tag;
    std::string attribute;
    std::size_t row = 0;
    std::size_t line = 0;
    std::size_t offset = 0;

    bool operator==(const Found &) const = default;
};

inline void PrintTo(const Found &found, std::ostream *out)
{
    *out << found.tag << " " << found.attribute << "=\"" << found.target << "\" row " << found.row
         << " line " << found.line << " offset " << found.offset;
}

// The finds and the summary of one scan.
struct Scan
{
    std::vector<Found> finds;
    std::size_t links = 0;
    std::optional<std::string> baseHref;

    bool operator==(const Scan &) const = default;
};

inline void PrintTo(const Scan &scan, std::ostream *out)
{
    *out << scan.links << " links, base " << scan.baseHref.value_or("(none)") << ":";
    for (const Found &found : scan.finds) {
        *out << "\n  ";
        PrintTo(found, out);
    }
}

// A handler that adds each find to `scan`.
inline HtmlLinkHandler recorder(Scan &scan)
{
    return [&scan](const HtmlLink &link) {
        scan.finds.push_back(Found{std::string(link.target), std::string(link.tag),
                                   std::string(link.attribute), link.row, link.line, link.offset});
    };
}

} // namespace ardvane::recorded
