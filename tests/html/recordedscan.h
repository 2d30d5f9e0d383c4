#pragma once
// For tests that compare two ways of scanning one page: a link scan's finds
// and summary as values (every field a find tells, printed whole when a
// comparison fails), and pages of random markup to compare them on.

#include "core/html/htmllinks.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <random>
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

// Pages of random pieces of markup: many constructs next to each other, cut
// in all places.
inline std::string generatedPage(std::mt19937 &random, std::size_t pieces)
{
    static const std::vector<std::string> kPieces = {"<a href=x>",
                                                     "<A HREF='y z'>",
                                                     "<a href=\"q>r\">",
                                                     "<area href=a/>",
                                                     "<img srcset=\"i 1x,j\">",
                                                     "<base href=b>",
                                                     "<link href=l>",
                                                     "<video src=v poster=p>",
                                                     "<a\nhref\n=\nw>",
                                                     "<!-- <a href=c> -->",
                                                     "<!-->",
                                                     "<!--->",
                                                     "<!-- x --!>",
                                                     "<!---->",
                                                     "<!DOCTYPE html>",
                                                     "<?php ?>",
                                                     "</ 3>",
                                                     "</a>",
                                                     "</>",
                                                     "<!x>",
                                                     "<",
                                                     "</",
                                                     "<!",
                                                     "<!-",
                                                     "<!--",
                                                     "-->",
                                                     "--!>",
                                                     "<script>",
                                                     "</script>",
                                                     "</script x=\">\">",
                                                     "<!--<script>",
                                                     "<style>",
                                                     "</style>",
                                                     "<title>",
                                                     "</title>",
                                                     "<textarea>",
                                                     "</textarea>",
                                                     "<plaintext>",
                                                     "&amp;",
                                                     "&notin",
                                                     "text",
                                                     " ",
                                                     "\n",
                                                     "\r",
                                                     "\r\n",
                                                     std::string(1, '\0'),
                                                     "\xFF",
                                                     "=",
                                                     "\"",
                                                     "'",
                                                     ">",
                                                     "/",
                                                     "-",
                                                     "--",
                                                     "<a href=",
                                                     "<a ",
                                                     "<a",
                                                     "<scr",
                                                     "</scr",
                                                     "<script",
                                                     "</script",
                                                     "<!--<script>-->"};
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::string page;
    for (std::size_t k = 0; k < pieces; ++k)
        page += kPieces[pick(random)];
    return page;
}

} // namespace ardvane::recorded
