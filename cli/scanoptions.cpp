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
        const bool takesValue = name == "--rules" || name == "--file";
        if (takesValue && !hasValue) {
            if (i + 1 == arguments.size())
                return fail("option '" + std::string(name) + "' needs a value");
            value = arguments[++i];
        } else if (!takesValue && hasValue) {
            return fail("option '" + std::string(name) + "' takes no value");
        }

        if (name == "--help" || name == "-h") {
            options.help = true;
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
        } else if (name.starts_with("-")) {
            return fail("unknown option '" + std::string(name) + "'");
        } else {
            return fail("unexpected argument '" + std::string(name) + "'");
        }
    }
    if (!options.help && options.source == PageSource::None)
        return fail("no page given: use --file PATH");
    return parsed;
}

std::string scanUsageText()
{
    return "Usage: ardvane-scan [--rules FILE] [-0] --file PATH\n"
           "\n"
           "Lists the link targets of a web page saved in a file: every text that stands\n"
           "between <a href=\" and \"> (letters in any case), one per line, in page order.\n"
           "\n"
           "Options:\n"
           "  --file PATH    the page to scan\n"
           "  --rules FILE   find by these rules instead: groups of five lines, each a key,\n"
           "                 a start text, an end text, a reserved integer and a value mode:\n"
           "                 0 the text between start and end text, 1 all text before the\n"
           "                 start text, 2 everything after it, 3 the rest of its line\n"
           "  -0             end each find with a NUL byte instead of a line feed\n"
           "  -h, --help     show this help\n"
           "\n"
           "Exit status: 0 when the page was scanned, 1 when a file could not be read or\n"
           "the rules are wrong, 2 when the command line is wrong.\n";
}

} // namespace ardvane
