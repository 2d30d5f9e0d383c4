#include "cli/scanprogram.h"

#include "cli/handover.h"
#include "cli/htmlmode.h"
#include "cli/linkoutput.h"
#include "cli/progressline.h"
#include "cli/resultwriter.h"
#include "cli/scanoptions.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/html/htmllinks.h"
#include "core/html/htmllinkstream.h"
#include "core/parser/casetables.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"
#include "scan/emptyreason.h"
#include "scan/failuresentence.h"
#include "scan/filescan.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardvane {

namespace {

int reportFailure(const std::string &message)
{
    std::fprintf(stderr, "ardvane-scan: %s\n", message.c_str());
    return kExitFailed;
}

// Ends the program the way a program that writes into a pipe whose reader
// has gone usually ends, killed by SIGPIPE: quietly, and with the status that
// shells and pipelines expect of such a writer (141 in a shell), the same as
// cat or grep in its place.
[[noreturn]] void endAsByABrokenPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &brokenPipe, nullptr);
    ::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE); // not reached
}

// What a scan that found nothing knows of its page, for the reason it gives.
struct PageFacts
{
    // The page's size; none when it cannot be told (a pipe, read once).
    std::optional<std::int64_t> bytes;
    // Rule mode: how many links --html would list on the page.
    std::optional<std::int64_t> htmlLinks;
};

// The facts of a page, gathered from its analysed text while the scan has
// found nothing: once it finds something they are not asked for, and the
// gathering stops.
class TextFacts
{
public:
    TextFacts() : m_links(countingOptions(), [](const HtmlLink &) {}) {}

    void add(std::string_view text)
    {
        m_bytes += static_cast<std::int64_t>(text.size());
        m_links.Feed(text);
    }
    PageFacts finish()
    {
        PageFacts facts;
        facts.bytes = m_bytes;
        facts.htmlLinks = static_cast<std::int64_t>(m_links.Finish().links);
        return facts;
    }

private:
    static HtmlLinkOptions countingOptions()
    {
        HtmlLinkOptions counting;
        counting.lineNumbers = false;
        return counting;
    }

    std::int64_t m_bytes = 0;
    HtmlLinkStream m_links;
};

// The facts of the page the rule mode analysed, read again from `path`: its
// text, which ends at its first NUL byte as the analysis's does, and the
// links the HTML mode would list in it.
PageFacts analysedPageFacts(const std::string &path)
{
    // Standard input that is no file was read up by the scan.
    struct stat input
    {
    };
    if (path == "/dev/stdin" && (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)))
        return {};
    // Read in pieces into the link scan: the page is not held a second time.
    std::unique_ptr<PageFileReader> reader;
    try {
        reader = std::make_unique<PageFileReader>(path);
    } catch (const EFOpenError &) {
        return {}; // gone since it was analysed
    }
    TextFacts seen;
    std::vector<char> piece(HtmlLinkStream::kBufferSize / 2);
    for (;;) {
        const std::size_t got = reader->Read(piece);
        if (got == 0)
            break;
        // The analysed text ends at its first NUL byte.
        const void *nul = std::memchr(piece.data(), '\0', got);
        const std::size_t text =
            nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - piece.data()) : got;
        seen.add(std::string_view(piece.data(), text));
        if (nul)
            break;
    }
    return seen.finish();
}

// The rule mode: the window's scan, each find written as it comes.
ScanOutcome runRuleScan(const ScanOptions &options, LinkOutput &output, ProgressLine &progress,
                        PageFacts &facts, QtScanParts *qt)
{
    TStringList rules = LinkRuleLines();
    if (!options.rulesFile.empty()) {
        rules.LoadFromFile(options.rulesFile);
        // The rules are checked before anything is fetched, so that their
        // failure can name the file they came from.
        try {
            THTMLKeyParser().SetParser(rules);
        } catch (const Exception &error) {
            throw Exception("rules file \"" + options.rulesFile + "\": " + error.Message());
        }
    }

    // A person at a terminal sees each find as soon as it is made, while the
    // page still arrives; the progress line then gives way to them for good.
    const bool findsOnTerminal = ::isatty(STDOUT_FILENO) == 1;
    std::int64_t finds = 0;
    const TKeyFoundEvent onFind = [&](THTMLKeyParser *, const std::string &, std::string_view found,
                                      std::string_view) {
        if (findsOnTerminal && finds == 0)
            progress.giveWay();
        output.add(found);
        ++finds;
        if (findsOnTerminal)
            output.flush();
        else
            progress.found(finds);
    };
    if (options.source == PageSource::Address) {
        // The page is read once, as it arrives: what it is made of is told
        // from the same text, while nothing has been found.
        TextFacts seen;
        const ScanOutcome outcome =
            RequireQt(qt).ScanAddress(options, rules, progress, onFind, [&](std::string_view text) {
                if (output.written() == 0)
                    seen.add(text);
            });
        if (outcome.PageCame() && output.written() == 0)
            facts = seen.finish();
        return outcome;
    }
    // The user named this file: a link, a pipe or a device is theirs to give
    // (its text still ends at its first NUL byte, within the limit).
    ScanOutcome outcome;
    outcome.page = options.page == kStandardInputName ? "/dev/stdin" : options.page;
    ScanPageFile(outcome.page, rules, FileKinds::Any, onFind);
    // Nothing found: the analysed file is read again to tell why.
    if (output.written() == 0)
        facts = analysedPageFacts(outcome.page);
    return outcome;
}

int runScan(const ScanOptions &options, QtScanParts *qt)
{
    // A sign of life for a person at a terminal, never for a pipe or a file.
    ProgressLine progress(stderr, !options.quiet && ::isatty(STDERR_FILENO) == 1);
    LinkOutput output(stdout, options);
    ScanOutcome outcome;
    PageFacts facts;
    try {
        if (options.mode == ScanMode::Html) {
            HtmlModeResult result = RunHtmlMode(options, output, progress, qt);
            outcome = std::move(result.outcome);
            facts.bytes = static_cast<std::int64_t>(result.pageBytes);
        } else {
            outcome = runRuleScan(options, output, progress, facts, qt);
        }
    } catch (...) {
        progress.clear();
        throw;
    }
    progress.clear();
    // The finds of a page that failed part-way were written as it arrived:
    // all of them are, before the failure is told.
    output.flush();
    if (!outcome.PageCame())
        return reportFailure(FailureSentence(outcome));
    if (output.written() > 0)
        return kExitFound;
    NothingFoundFacts nothing;
    nothing.statusCode = outcome.statusCode;
    nothing.location = outcome.location;
    nothing.contentType = outcome.contentType;
    // A page whose size is unknown is not called empty.
    nothing.bodyBytes = facts.bytes.value_or(1);
    nothing.htmlLinks = facts.htmlLinks;
    std::fprintf(stderr, "ardvane-scan: %s.\n", NothingFoundReason(nothing).c_str());
    return kExitNothing;
}

} // namespace

int RunScanProgram(int argc, char **argv, QtScanParts *qt)
{
    // The user's locale, all of its categories (as Qt sets it in the full
    // scanner: both programs behave as one); letter case follows it. The
    // tables are made before any search and never change afterwards.
    std::setlocale(LC_ALL, "");
    InitCaseTables();

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    bool baseJudged = false;
    const ParsedArguments parsed =
        parseScanArguments(arguments, [&baseJudged, qt](std::string_view base) {
            baseJudged = true;
            return !qt || qt->IsUsableBase(base);
        });
    // Before anything is read or written: the full scanner begins the run anew.
    if (!qt && NeedsFullScanner(arguments, parsed, baseJudged)) {
        HandOverToFullScanner(argv);
        return kExitFailed;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ardvane-scan: %s\nTry 'ardvane-scan --help'.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(scanUsageText().c_str(), stdout);
        return kExitFound;
    }
    if (parsed.options.version) {
        std::fputs("ardvane-scan " ARDVANE_VERSION "\n", stdout);
        return kExitFound;
    }
    // A reader that stops reading (ardvane-scan URL | head -1) ends the scan
    // the same way whatever the page's source, and only after the scan has
    // cleaned up: the write fails with EPIPE instead of the signal killing
    // the program on the spot (the HTTP client ignores SIGPIPE anyway).
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return runScan(parsed.options, qt);
    } catch (const OutputClosed &) {
        endAsByABrokenPipe();
    } catch (const Exception &error) {
        return reportFailure(error.Message());
    } catch (const std::exception &error) {
        return reportFailure(error.what());
    }
}

} // namespace ardvane
