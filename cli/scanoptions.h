#pragma once
// The command line of ardvane-scan.

#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

// Where the page to scan comes from. Every source ends up as a local file
// that the parser reads; a page fetched over HTTP is written to a scratch
// file first and then scanned the same way.
enum class PageSource {
    None,
    File,    // --file PATH: a page saved on disk
    Address, // ADDRESS: a page fetched with an HTTP/1.0 GET
};

struct ScanOptions
{
    bool help = false;
    // Rules file of five-line groups; empty for the main window's link rule.
    std::string rulesFile;
    // End each find with a NUL byte instead of a line feed.
    bool nulTerminated = false;
    PageSource source = PageSource::None;
    // The path for PageSource::File, the address for PageSource::Address.
    std::string page;
    // --scratch PATH: where a fetched page is written and kept; empty for a
    // private temporary file that is removed when the scan ends.
    std::string scratchFile;
    // --quiet: no progress line on a terminal.
    bool quiet = false;
};

struct ParsedArguments
{
    ScanOptions options;
    // Empty when the arguments are valid; otherwise what is wrong with them.
    std::string error;
};

// Reads the arguments that follow the program name. Never prints: a usage
// error is returned in `error` before anything has been written.
ParsedArguments parseScanArguments(const std::vector<std::string_view> &arguments);

// The text that --help prints.
std::string scanUsageText();

} // namespace ardvane
