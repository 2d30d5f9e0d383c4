#pragma once
// The page of an HTML-mode scan: fetched from an address, or read from a
// file or from standard input, and held whole in memory as its bytes (a
// regular file mapped where it lies), so that the link extractor (core/html)
// reads it in one pass. Unlike the rule mode's
// scan, nothing goes through a scratch file: the body is written to one only
// when the caller names it, byte for byte as it came.

#include "scan/htmlpage.h"
#include "scan/runscan.h"

#include <string>

namespace ardvane {

struct HtmlPageRequest
{
    ScanSource source = ScanSource::Address;
    // The address as typed (see SplitAddress), or the file's path; for a
    // file, kStandardInputName reads standard input.
    std::string page;
    FetchOptions fetch;
    // For an address: when not empty, the body is written to a file created
    // anew here for this user alone (see NewPrivateFile), byte for byte.
    std::string scratchPath;
};

// Fetches or reads the page. A failed fetch is no exception: it is in the
// outcome, and no scratch file is written then. Throws EFOpenError "Cannot
// open file ..." when the file is missing or cannot be read (standard input
// as "/dev/stdin"), EFCreateError or EWriteError when the scratch file cannot be
// created or written.
HtmlPage LoadHtmlPage(const HtmlPageRequest &request);

} // namespace ardvane
