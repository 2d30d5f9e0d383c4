#pragma once
// The command line of ardvane-scan.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

// Where the page to scan comes from.
enum class PageSource {
    None,
    File,    // --file PATH: a page saved on disk ("-": standard input)
    Address, // ADDRESS: a page fetched with an HTTP/1.0 GET
};

// How the page is read.
enum class ScanMode {
    Rules, // the window's link rule, or the rules of --rules: raw text between markers
    Html,  // --html: the link targets the HTML tokenizer sees, by tag and attribute
};

// How each find is written.
enum class OutputFormat {
    Lines, // the target alone, then a line feed (or a NUL byte with -0)
    Json,  // --json: one JSON object per line
    Csv,   // --csv: RFC 4180 rows after a header row
};

struct ScanOptions
{
    bool help = false;
    bool version = false;
    ScanMode mode = ScanMode::Rules;
    // Rules file of five-line groups; empty for the main window's link rule.
    std::string rulesFile;
    OutputFormat format = OutputFormat::Lines;
    // End each find with a NUL byte instead of a line feed.
    bool nulTerminated = false;
    PageSource source = PageSource::None;
    // The path for PageSource::File, the address for PageSource::Address.
    std::string page;
    // --scratch PATH: where a fetched page is written and kept; empty for no
    // file at all.
    std::string scratchFile;
    // --quiet: no progress line on a terminal.
    bool quiet = false;
    // --tags LIST: the tags whose link attributes --html lists besides a and
    // area, as given (checked against the table while reading).
    std::string tags;
    // --unique: each target once, at its first place.
    bool unique = false;
    // --absolute: each target resolved against the page's base.
    bool absolute = false;
    // --base URL: the base of a page read from a file.
    std::string base;
    // --charset NAME: the page's character set, instead of the one found.
    std::string charset;
    // --follow[=N]: redirects followed, at most this many; none without it.
    std::optional<int> follow;
    // --diff FILE: a list saved earlier, to print what changed against it.
    std::string diffFile;
};

// Exit statuses, as --help lists them.
constexpr int kExitFound = 0;   // scanned, and something found
constexpr int kExitFailed = 1;  // not fetched, a file not read or written, rules wrong
constexpr int kExitUsage = 2;   // the command line is wrong
constexpr int kExitNothing = 3; // scanned, and nothing found

// The number of redirects --follow follows when it gives no number, and the
// most it takes.
constexpr int kDefaultFollow = 10;
constexpr int kMostFollow = 100;

struct ParsedArguments
{
    ScanOptions options;
    // Empty when the arguments are valid; otherwise what is wrong with them.
    std::string error;
};

// Tells whether --base's value is an absolute address that links can be
// resolved against.
using BaseCheck = std::function<bool(std::string_view base)>;

// Reads the arguments that follow the program name. Never prints: a usage
// error is returned in `error` before anything has been written. Refuses a
// combination of options that makes no sense, naming it. Without
// `isUsableBase`, --base's value is taken as it is: a program that cannot
// judge it hands every run with --base to one that can.
ParsedArguments parseScanArguments(const std::vector<std::string_view> &arguments,
                                   const BaseCheck &isUsableBase = {});

// The tags that --tags knows, comma-separated in the table's order.
std::string knownLinkTags();

// The text that --help prints.
std::string scanUsageText();

} // namespace ardvane
