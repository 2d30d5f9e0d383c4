/*
 * Turns the scanner's command line into a ScanOptions, and supplies the help that describes it.
 * Parsing has two stages: a loop reads the arguments in order and stops at the first that is wrong
 * by itself, then the options are judged together, once their order no longer matters. Either
 * stage reports through the error string of the result, and nothing here prints or throws an error
 * of its own. The link table serves both sides: it decides which tags are accepted, and the help
 * and the message about an unknown tag list the tags it holds.
 */
#include "cli/scanoptions.h"

#include "core/encoding/charset.h"
#include "core/html/htmllinks.h"

#include <algorithm>
#include <charconv>

namespace ardvane {

namespace {

// Splits "--name=value" into its two halves; `value` is left alone when
// there is no '='.
std::string_view optionName(std::string_view argument, std::string_view &value, bool &hasValue)
{
    const std::size_t equals = argument.find('=');
    // Only a double dash makes an '=' a separator. An address such as "h/?a=b" has to come through
    // whole, since the caller uses the returned name as the page.
    hasValue = argument.starts_with("--") && equals != std::string_view::npos;
    if (!hasValue)
        return argument;
    value = argument.substr(equals + 1);
    return argument.substr(0, equals);
}

// The options that take a value, given after '=' or as the next argument.
bool takesValue(std::string_view name)
{
    // --follow is left out on purpose of this list: its number is optional and is taken only after
    // '='. In "--follow 5" the 5 is therefore read as the page's address.
    for (const std::string_view option :
         {"--rules", "--file", "--scratch", "--tags", "--base", "--charset", "--diff"})
        if (name == option)
            return true;
    return false;
}

// The option that stops an option from making sense, with what is wrong:
// the first combination of the options that makes none, worded as a usage
// error, or an empty string.
std::string nonsense(const ScanOptions &options, const BaseCheck &isUsableBase)
{
    // The checks run in a fixed order and the first that applies is the one told. Later ones lean
    // on earlier ones, so moving a check can change which message a user sees.
    const bool html = options.mode == ScanMode::Html;
    // The caller has already refused a command line without a page, so a source that is not a file
    // is an address here.
    const bool file = options.source == PageSource::File;
    // This reads "--csv" for plain lines as well, so it may be used only where the format is known
    // not to be Lines, as both uses below make sure.
    const char *formatName = options.format == OutputFormat::Json ? "--json" : "--csv";
    if (html && !options.rulesFile.empty())
        return "options '--rules' and '--html' cannot be combined: the rules find raw text, "
               "--html finds links by tag";
    // What the rule mode finds is raw text of the page in its own bytes:
    // there are no tags to choose, no link to resolve and no character set
    // to decode it from, and JSON could not hold it byte for byte.
    if (!html) {
        // The first entry spells out std::pair because the list's element type is deduced from it;
        // the bare braces after it are converted to that type. With several of these options
        // given, the one that stands first here is named, whatever the order on the command line.
        for (const auto &[given, name] : {std::pair{!options.tags.empty(), "--tags"},
                                          {options.absolute, "--absolute"},
                                          {!options.charset.empty(), "--charset"},
                                          {options.format == OutputFormat::Json, "--json"},
                                          {options.format == OutputFormat::Csv, "--csv"}})
            if (given)
                return std::string("option '") + name + "' needs --html";
    }
    if (options.format != OutputFormat::Lines && options.nulTerminated)
        return std::string("options '-0' and '") + formatName +
               "' cannot be combined: each record ends as its format says";
    // From here on a base implies --absolute, and after the next check a file too, so the check of
    // the address itself need not ask for either again.
    if (!options.base.empty() && !options.absolute)
        return "option '--base' needs --absolute";
    if (!options.base.empty() && !file)
        return "option '--base' is for --file: a fetched page's base is its address";
    // The checker may be an empty std::function, and calling that would throw
    // std::bad_function_call, so it is tested first.
    if (!options.base.empty() && isUsableBase && !isUsableBase(options.base))
        return "option '--base' needs an absolute address, such as https://example.org/, not '" +
               options.base + "'";
    if (options.absolute && file && options.base.empty())
        return "option '--absolute' with --file needs --base URL: a file has no address";
    if (!options.scratchFile.empty() && file)
        return "option '--scratch' is for a fetched page, not for --file";
    // This asks whether --follow was given at all, not for its number: the optional is empty
    // without the option.
    if (options.follow && file)
        return "option '--follow' is for a fetched page, not for --file";
    if (!options.diffFile.empty() && options.format != OutputFormat::Lines)
        return std::string("options '--diff' and '") + formatName +
               "' cannot be combined: the differences are lines of their own";
    return {};
}

} // namespace

// Each string in the result is a copy, so the arguments need not outlive it. When an option that
// holds one value is repeated, the last one counts; --tags adds up instead, and a second page or a
// second, different format is refused.
ParsedArguments parseScanArguments(const std::vector<std::string_view> &arguments,
                                   const BaseCheck &isUsableBase)
{
    ParsedArguments parsed;
    ScanOptions &options = parsed.options;
    // Returns a copy of the result as it stands, so the options read before the failure are still
    // in it. A caller has to look at the error before using them.
    const auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view value;
        bool hasValue = false;
        const std::string_view name = optionName(arguments[i], value, hasValue);
        const bool needsValue = takesValue(name);
        // Only a missing value is caught here. "--rules=" has a value, an empty one, and is
        // refused further down by the option's own branch.
        if (needsValue && !hasValue) {
            if (i + 1 == arguments.size())
                return fail("option '" + std::string(name) + "' needs a value");
            // The next argument is taken whatever it looks like, which is what lets "--file -"
            // name standard input. Advancing the index keeps the loop from reading the value again
            // as an option or a page.
            value = arguments[++i];
        } else if (!needsValue && hasValue && name != "--follow") {
            // Refuses "--quiet=1" rather than dropping the value unseen. An unknown name with a
            // value ends here too, before the branches compare names.
            return fail("option '" + std::string(name) + "' takes no value");
        }

        if (name == "--help" || name == "-h") {
            // Reading goes on after this, so a wrong argument later on the line is still reported
            // instead of the help.
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--quiet" || name == "-q") {
            options.quiet = true;
        } else if (name == "-0") {
            options.nulTerminated = true;
        } else if (name == "--html") {
            options.mode = ScanMode::Html;
        } else if (name == "--json" || name == "--csv") {
            const OutputFormat format = name == "--json" ? OutputFormat::Json : OutputFormat::Csv;
            // One field holds the format, so the clash has to be caught while reading: afterwards
            // only the last would be seen. The same format given twice passes.
            if (options.format != OutputFormat::Lines && options.format != format)
                return fail("options '--json' and '--csv' cannot be combined: choose one format");
            options.format = format;
        } else if (name == "--unique") {
            options.unique = true;
        } else if (name == "--absolute") {
            options.absolute = true;
        } else if (name == "--follow") {
            // Set before the number is looked at, so a bare --follow means the default even after
            // an earlier one with a number: "--follow=5 --follow" gives 10.
            options.follow = kDefaultFollow;
            if (hasValue) {
                int count = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), count);
                // The whole value must be a number in range. For "5x" the conversion succeeds but
                // stops at the x, so the end pointer gives it away; "+5" and a number too large
                // for an int come back as errors; "0" and "101" fail the range.
                if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                    count < 1 || count > kMostFollow)
                    return fail("option '--follow' takes a number of redirects from 1 to " +
                                std::to_string(kMostFollow) + ", not '" + std::string(value) + "'");
                options.follow = count;
            }
        } else if (name == "--rules") {
            // An empty string in the options means that the option was not given, so an empty
            // value would silently pass for no option at all. The other options that name a file,
            // a base or a character set refuse it for the same reason.
            if (value.empty())
                return fail("option '--rules' needs a file name");
            options.rulesFile = value;
        } else if (name == "--file") {
            // The source doubles as the mark that a page was already named, by either way: two
            // --file options clash just as a file and an address do.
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
        } else if (name == "--tags") {
            // This selection serves only to check the list and is then dropped; the options keep
            // the text. Giving "--tags img --tags link" leaves "img,link".
            HtmlLinkSelection selection = HtmlLinkSelection::Default();
            const std::string_view unknown = selection.AddTagList(value);
            if (!unknown.empty())
                return fail("option '--tags': no links are listed of tag '" + std::string(unknown) +
                            "'; known tags: " + knownLinkTags());
            // Catches a list of nothing but separators, such as "" or ", ,". Unchanged rows alone
            // would not prove that, since a list may name only tags that are selected by default.
            if (selection.Rows() == HtmlLinkSelection::Default().Rows() &&
                value.find_first_not_of(", \t") == std::string_view::npos)
                return fail("option '--tags' needs a list of tags, such as img,link");
            // Each --tags adds to the ones before.
            options.tags += (options.tags.empty() ? "" : ",") + std::string(value);
        } else if (name == "--base") {
            if (value.empty())
                return fail("option '--base' needs an address");
            options.base = value;
        } else if (name == "--charset") {
            if (value.empty())
                return fail("option '--charset' needs a character set's name");
            // The lookup's result is tested before it is dereferenced. A label that leads to
            // "replacement" is known to the Encoding standard, but that encoding decodes no text,
            // so it is refused like an unknown name. What is stored afterwards is the label as
            // typed.
            if (!CharsetFromLabel(value) || *CharsetFromLabel(value) == "replacement")
                return fail("option '--charset': no character set is called '" +
                            std::string(value) + "'");
            options.charset = value;
        } else if (name == "--diff") {
            if (value.empty())
                return fail("option '--diff' needs a file name");
            options.diffFile = value;
        } else if (name.starts_with("-")) {
            // Has to stay behind the comparisons with the known names, and before the address
            // branch, so that a mistyped option is never fetched as a page. A lone "-" also ends
            // here, as standard input is asked for with --file.
            return fail("unknown option '" + std::string(name) + "'");
        } else {
            if (options.source != PageSource::None)
                return fail("only one page can be scanned at a time");
            options.source = PageSource::Address;
            // The name is the whole argument here: without a leading "--" nothing was split off
            // it.
            options.page = name;
        }
    }
    // Help and version need no page and no sensible combination, so they leave before both checks.
    if (options.help || options.version)
        return parsed;
    // Can be judged only after the loop, because the page may stand anywhere among the options.
    if (options.source == PageSource::None)
        return fail("no page given: name an ADDRESS or use --file PATH");
    // Runs on the complete options, so "--base URL --absolute" is as good as the reverse order. It
    // relies on the check above having ruled out a missing page.
    if (std::string problem = nonsense(options, isUsableBase); !problem.empty())
        return fail(std::move(problem));
    return parsed;
}

std::string knownLinkTags()
{
    // The table has a row for each pair of tag and attribute, so a tag with several link
    // attributes comes up several times. This remembers the tags already written, which keeps the
    // table's order where sorting would lose it.
    std::vector<std::string_view> seen;
    std::string tags;
    for (const HtmlLinkAttribute &row : HtmlLinkTable()) {
        if (std::find(seen.begin(), seen.end(), row.tag) != seen.end())
            continue;
        seen.push_back(row.tag);
        tags += tags.empty() ? "" : ", ";
        tags += row.tag;
    }
    return tags;
}

namespace {

// The help's option texts start in this column and end before the next.
constexpr std::size_t kHelpIndent = 17;
// Together with the indent this leaves 62 columns for text. The help's literal lines are indented
// by the same 17 spaces by hand, so a new indent means editing them too.
constexpr std::size_t kHelpWidth = 79;

// `text` as lines of at most `width` columns, each starting `indent` spaces
// in and ending in a line feed, broken at spaces.
std::string wrapped(const std::string &text, std::size_t indent, std::size_t width)
{
    // The width must be greater than the indent: the difference is unsigned and would wrap around
    // if smaller, and with no columns left the loop would not advance. An empty text gives no line
    // at all.
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.size();
        if (end - start > width - indent) {
            // The search may start one place past the last column, since a space at the break is
            // not printed. With 5 columns, "aa bb cc" breaks at the space at index 5, giving "aa
            // bb" and then "cc".
            end = text.rfind(' ', start + width - indent);
            // The backward search can run past the start of this line into text already written,
            // or find nothing. Either way the word is longer than a line and is cut at the full
            // width, which also makes sure that the loop moves on.
            if (end == std::string::npos || end <= start)
                end = std::min(text.size(), start + width - indent);
        }
        lines.append(indent, ' ').append(text, start, end - start).push_back('\n');
        // Skips the one space the line was broken at, so the next line does not begin with it.
        // After a cut inside a word there is none to skip and no letter is lost.
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return lines;
}

} // namespace

// Only the list of tags is computed; the rest is fixed text. A change to an option, to the default
// of 10 redirects or to an exit status therefore has to be repeated here by hand.
std::string scanUsageText()
{
    // Adjacent literals join at compile time into one text before the wrapped tags and one after.
    // The wrapped part ends in a line feed of its own, so the text after it starts on a fresh
    // line.
    return "Usage: ardvane-scan [--rules FILE] [-0] [-q] [--scratch PATH] ADDRESS\n"
           "       ardvane-scan [--rules FILE] [-0] --file PATH\n"
           "       ardvane-scan --html [--tags LIST] [--unique] [--absolute [--base URL]]\n"
           "                    [-0 | --json | --csv] [--charset NAME] [--follow[=N]]\n"
           "                    [--diff FILE] ADDRESS | --file PATH\n"
           "\n"
           "Lists the link targets of a web page. By default it finds every text that\n"
           "stands between <a href=\" and \"> (letters in any case), one per line, in page\n"
           "order, as the window does; with --html it reads the page as a browser does\n"
           "and lists the href of every a and area tag, whatever its quotes, attribute\n"
           "order, letter case or character references.\n"
           "\n"
           "ADDRESS is fetched with an HTTP/1.0 GET (http, or https with the system's\n"
           "certificates), as the window's scan button does; \"http://\" may be left out.\n"
           "\n"
           "Options:\n"
           "  --file PATH    scan a page saved in a file instead of fetching one; \"-\" reads\n"
           "                 standard input\n"
           "  --scratch PATH write the fetched page to PATH and keep it there: as lines\n"
           "                 ending in CR LF; with --html the body byte for byte (by\n"
           "                 default no file is written at all)\n"
           "  --rules FILE   find by these rules instead: groups of five lines, each a key,\n"
           "                 a start text, an end text, a reserved integer and a value mode:\n"
           "                 0 the text between start and end text, 1 all text before the\n"
           "                 start text, 2 everything after it, 3 the rest of its line\n"
           "  --html         read the page as HTML: tags and attributes as a browser's\n"
           "                 tokenizer sees them, character references decoded, comments,\n"
           "                 scripts and styles skipped; the output is UTF-8\n"
           "  --tags LIST    with --html, also list the link attributes of these tags\n" +
           wrapped("(comma-separated): " + knownLinkTags(), kHelpIndent, kHelpWidth) +
           "  --unique       each target once, where it first appears (with --absolute:\n"
           "                 each address)\n"
           "  --absolute     with --html, each target resolved against the page's base: its\n"
           "                 first <base href>, else the address it came from (after\n"
           "                 redirects); targets that name no address (javascript:, bad\n"
           "                 syntax) are written as they are\n"
           "  --base URL     with --absolute and --file, the address the file came from\n"
           "  --charset NAME with --html, the page's character set, instead of the one its\n"
           "                 byte-order mark, reply or <meta> names (else windows-1252)\n"
           "  --follow[=N]   follow up to N redirects (301, 302, 303, 307, 308; 10 when no\n"
           "                 N is given), each told on standard error as \"moved: A -> B\"\n"
           "  --diff FILE    compare with a list saved earlier (one target per line, as the\n"
           "                 window saves it or as this program prints it): \"+ target\" for\n"
           "                 each new one, in page order, then \"- target\" for each gone,\n"
           "                 in the list's order (not with --json or --csv)\n"
           "  -0             end each find with a NUL byte instead of a line feed\n"
           "  --json         with --html, one JSON object per line: target, text (the\n"
           "                 link's text, white space collapsed; null but for a href),\n"
           "                 tag, attribute, line, and resolved (null when the target\n"
           "                 names no address) with --absolute\n"
           "  --csv          with --html, the same fields as RFC 4180 rows after a header\n"
           "                 row, each ending in CR LF\n"
           "  -q, --quiet    no progress line: when standard error is a terminal and a\n"
           "                 page is slow to arrive, one line there shows the bytes\n"
           "                 received, the rate and the finds, and is wiped at the end\n"
           "  -h, --help     show this help\n"
           "  --version      show the program's version\n"
           "\n"
           "Without --html, a fetched page's finds are written while it arrives: when\n"
           "the fetch fails part-way, the finds of the part that came stay written,\n"
           "standard error tells the failure and the exit status is 1.\n"
           "\n"
           "When nothing is found, standard error tells why, from what is known: the\n"
           "reply's status and Location, a content type that is not HTML, an empty page,\n"
           "or, by the rule, how many links --html would list.\n"
           "\n"
           "Exit status: 0 when the page was scanned and something found, 3 when it was\n"
           "scanned and nothing found, 1 when the page could not be fetched, a file could\n"
           "not be read or written, or the rules are wrong, 2 when the command line is\n"
           "wrong.\n";
}

} // namespace ardvane
