#pragma once
// ardvane-scan --html: the page read as HTML, each link target written as it
// is found.

#include "cli/linkoutput.h"
#include "cli/progressline.h"
#include "cli/scanoptions.h"
#include "scan/runscan.h"

#include <cstddef>

namespace ardvane {

struct HtmlModeResult
{
    ScanOutcome outcome;
    // The page's size in bytes (0 when the fetch failed).
    std::size_t pageBytes = 0;
};

// Loads the page the options name (fetching it with `fetch`, or reading the
// file or standard input), scans it and writes every find to `output`; the
// progress line is wiped before the first. A failed fetch is in the outcome;
// throws what LoadHtmlPage and `output` throw.
HtmlModeResult RunHtmlMode(const ScanOptions &options, const FetchOptions &fetch,
                           LinkOutput &output, ProgressLine &progress);

} // namespace ardvane
