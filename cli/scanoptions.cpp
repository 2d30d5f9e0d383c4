#include "cli/scanoptions.h"

namespace ardvane {

namespace {

// Splits "--name=value" into its two halves; `value` is left alone when
// there is no '='.
std::string_view optionName(std::string_view argument, std::string_view &value, bool &hasValue)
{
    const std::size_t equals = argument.find('=');
    hasValue = argument.starts_with("--") && equals != std::string_view::npos;
    if (!hasValue)
        return argument;
    value = argument.substr(equals + 1);
    return argument.substr(0, equals);
}

} // namespace

ParsedArguments parseScanArguments(const std::vector<std::string_view> &arguments)
{
    ParsedArguments parsed;
    ScanOptions &options = parsed.options;
    const auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view value;
        bool hasValue = false;
        const std::string_view name = optionName(arguments[i], value, hasValue);
        const bool takesValue = name == "--rules" || name == "--file" || name == "--scratch";
        if (takesValue && !hasValue) {
            if (i + 1 == arguments.size())
                return fail("option '" + std::string(name) + "' needs a value");
            value = arguments[++i];
        } else if (!takesValue && hasValue) {
            return fail("option '" + std::string(name) + "' takes no value");
        }

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--quiet" || name == "-q") {
            options.quiet = true;
        } else if (name == "-0") {
            options.nulTerminated = true;
        } else if (name == "--rules") {
            if (value.empty())
                return fail("option '--rules' needs a file name");
            options.rulesFile = value;
        } else if (name == "--file") {
            if (options.source != PageSource::None)
                return fail("only one page can be scanned at a time");
            if (value.empty())
                return fail("option '--file' needs a path");
            options.source = PageSource::File;
            options.page = value;
        } else if (name == "--scratch") {
            if (value.empty())
                return fail("option '--scratch' needs a path");
            options.scratchFile = value;
        } else if (name.starts_with("-")) {
            return fail("unknown option '" + std::string(name) + "'");
        } else {
            if (options.source != PageSource::None)
                return fail("only one page can be scanned at a time");
            options.source = PageSource::Address;
            options.page = name;
        }
    }
    if (!options.help && options.source == PageSource::None)
        return fail("no page given: name an ADDRESS or use --file PATH");
    if (!options.scratchFile.empty() && options.source == PageSource::File)
        return fail("option '--scratch' is for a fetched page, not for --file");
    return parsed;
}

std::string scanUsageText()
{
    return "Usage: ardvane-scan [--rules FILE] [-0] [-q] [--scratch PATH] ADDRESS\n"
           "       ardvane-scan [--rules FILE] [-0] --file PATH\n"
           "\n"
           "Lists the link targets of a web page: every text that stands between\n"
           "<a href=\" and \"> (letters in any case), one per line, in page order.\n"
           "\n"
           "ADDRESS is fetched with an HTTP/1.0 GET (http, or https with the system's\n"
           "certificates), as the window's scan button does; \"http://\" may be left out.\n"
           "\n"
           "Options:\n"
           "  --file PATH    scan a page saved in a file instead of fetching one\n"
           "  --scratch PATH write the fetched page to PATH and keep it there (by default\n"
           "                 it goes to a private temporary file that is removed)\n"
           "  --rules FILE   find by these rules instead: groups of five lines, each a key,\n"
           "                 a start text, an end text, a reserved integer and a value mode:\n"
           "                 0 the text between start and end text, 1 all text before the\n"
           "                 start text, 2 everything after it, 3 the rest of its line\n"
           "  -0             end each find with a NUL byte instead of a line feed\n"
           "  -q, --quiet    no progress line: when standard error is a terminal and a\n"
           "                 page is slow to arrive, one line there shows the bytes\n"
           "                 received, the rate and the finds, and is wiped at the end\n"
           "  -h, --help     show this help\n"
           "\n"
           "Exit status: 0 when the page was scanned, 1 when the page could not be\n"
           "fetched, a file could not be read or written, or the rules are wrong, 2 when\n"
           "the command line is wrong.\n";
}

} // namespace ardvane
