#pragma once
// Where a scan's page comes from, and what became of getting it, fetched
// from an address or read from a file: what the caller reports from.

#include "core/http/fetchfailure.h"

#include <optional>
#include <string>

namespace ardvane {

// Where the page comes from.
enum class ScanSource {
    Address, // fetched from a web address
    File,    // read from a file on disk
};

struct ScanOutcome
{
    // The address or path as the request gave it.
    std::string page;
    // Why the fetch failed; its kind is None when the page came (always for
    // a file).
    FetchError failure;
    // The reply's status code; -1 without a status line or for a file.
    int statusCode = -1;
    // The reply's Location and Content-Type headers, as sent; none for a
    // file or a reply without them.
    std::optional<std::string> location;
    std::optional<std::string> contentType;
    // The address the final reply came from (after any redirections the
    // fetch followed), or whose fetch failed; empty for a file. It may hold
    // a password (see RedactAddress).
    std::string address;

    bool PageCame() const { return failure.kind == FetchFailure::None; }
};

} // namespace ardvane
