#pragma once
// ardvane-scan --html: the page read as HTML, each link target written as it
// is found.

#include "cli/linkoutput.h"
#include "cli/progressline.h"
#include "cli/qtscanparts.h"
#include "cli/scanoptions.h"
#include "scan/scanoutcome.h"

#include <cstddef>

namespace ardvane {

struct HtmlModeResult
{
    ScanOutcome outcome;
    // The page's size in bytes (0 when the fetch failed).
    std::size_t pageBytes = 0;
};

// Loads the page the options name (reading the file or standard input, or
// fetching it through `qt`), scans it and writes every find to `output`,
// resolved through `qt` with --absolute; the progress line is wiped before
// the first. `qt` may be null for a file without --absolute. A failed fetch
// is in the outcome; throws what LoadHtmlFile, LoadHtmlPage and `output`
// throw.
HtmlModeResult RunHtmlMode(const ScanOptions &options, LinkOutput &output, ProgressLine &progress,
                           QtScanParts *qt);

} // namespace ardvane
