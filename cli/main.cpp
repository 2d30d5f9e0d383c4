// ardvane-scan: the key parser on the command line. Scans a page saved in a
// file with the main window's link rule (or rules from a file) and prints
// every find.

#include "cli/resultwriter.h"
#include "cli/scanoptions.h"
#include "parser/casetables.h"
#include "parser/htmlkeyparser.h"
#include "platform/base/exceptions.h"
#include "platform/base/fileio.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace ardvane {

namespace {

// Exit statuses, as --help lists them.
constexpr int kExitScanned = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The main window's rule: the address of every anchor.
TStringList linkRule()
{
    TStringList lines;
    for (const char *line : {"google", "<a href=\"", "\">", "-1", "0"})
        lines.Add(line);
    return lines;
}

int reportFailure(const std::string &message)
{
    std::fprintf(stderr, "ardvane-scan: %s\n", message.c_str());
    return kExitFailed;
}

// The parser passes over a missing page in silence, as the window wants;
// here the user named the file, so its absence is an error.
void requireReadableFile(const std::string &path)
{
    if (FileExists(path))
        return;
    struct stat info
    {
    };
    const int error = ::stat(path.c_str(), &info) != 0 ? errno : EISDIR;
    throw CannotOpenFile(path, error);
}

// The local file that holds the page to scan. A page fetched from an
// address would be written to a scratch file here and that file returned.
std::string pageFileFor(const ScanOptions &options)
{
    requireReadableFile(options.page);
    return options.page;
}

int runScan(const ScanOptions &options)
{
    THTMLKeyParser parser;
    TStringList rules = linkRule();
    if (!options.rulesFile.empty()) {
        rules.LoadFromFile(options.rulesFile);
        try {
            parser.SetParser(rules);
        } catch (const Exception &error) {
            return reportFailure("rules file \"" + options.rulesFile + "\": " + error.Message());
        }
    } else {
        parser.SetParser(rules);
    }

    const std::string page = pageFileFor(options);
    ResultWriter output(stdout, options.nulTerminated ? '\0' : '\n');
    parser.SetOnKeyFound([&output](THTMLKeyParser *, const std::string &, std::string_view found,
                                   std::string_view) { output.add(found); });
    // A new file name analyses the file at once.
    parser.SetFileName(page);
    output.flush();
    return kExitScanned;
}

} // namespace

} // namespace ardvane

int main(int argc, char **argv)
{
    using namespace ardvane;
    // Letter case follows the user's locale; the tables are made before any
    // search and never change afterwards.
    std::setlocale(LC_CTYPE, "");
    InitCaseTables();

    const ParsedArguments parsed =
        parseScanArguments(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ardvane-scan: %s\nTry 'ardvane-scan --help'.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(scanUsageText().c_str(), stdout);
        return kExitScanned;
    }
    try {
        return runScan(parsed.options);
    } catch (const Exception &error) {
        return reportFailure(error.Message());
    } catch (const std::exception &error) {
        return reportFailure(error.what());
    }
}
