// ardvane-scan: the key parser on the command line. Fetches a page (or takes
// one saved in a file), scans it with the main window's link rule (or rules
// from a file) and prints every find. The scan itself is the window's
// (RunScan); this program brings the arguments, a private temporary file that
// an ending signal removes, the output and the exit statuses. With --html the
// page is read as HTML instead (htmlmode.h), and either way a scan that finds
// nothing says why.

#include "cli/htmlmode.h"
#include "cli/linkoutput.h"
#include "cli/progressline.h"
#include "cli/resultwriter.h"
#include "cli/scanoptions.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/mappedfile.h"
#include "core/html/htmllinks.h"
#include "core/parser/casetables.h"
#include "core/parser/htmlkeyparser.h"
#include "scan/emptyreason.h"
#include "scan/failuresentence.h"
#include "scan/htmlscan.h"
#include "scan/runscan.h"

#include <QCoreApplication>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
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

// The private scratch file's name, for the signal handler: a copy in memory
// that is never freed, which the handler uses while g_scratchExists is set.
char g_scratchPath[PATH_MAX];
std::atomic<bool> g_scratchExists{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the flag without a lock");

// The signals that end a scan from outside: Ctrl-C, kill, a closed terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the private scratch file, then lets the signal end the program as
// it would have (the handler is reset when it runs, and the signal, blocked
// while the handler runs, arrives again once it returns), so that whoever
// started the scan sees it killed by that signal. Only async-signal-safe
// calls here.
extern "C" void removeScratchAndEnd(int signal)
{
    if (g_scratchExists.load())
        ::unlink(g_scratchPath);
    ::raise(signal);
}

// Blocks the ending signals for its lifetime, so that the scratch file and
// the handler's note of it come and go together.
class EndingSignalsBlocked
{
public:
    EndingSignalsBlocked()
    {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal : kEndingSignals)
            sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_BLOCK, &ending, &m_before);
    }
    ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked &) = delete;
    EndingSignalsBlocked &operator=(const EndingSignalsBlocked &) = delete;

private:
    sigset_t m_before;
};

// While it lives, an ending signal removes the file last noted (the scan's
// scratch file) before it ends the program. A signal that is ignored (a scan
// started with nohup) stays ignored.
class RemovedOnEndingSignal
{
public:
    RemovedOnEndingSignal()
    {
        EndingSignalsBlocked blocked;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction removing
            {
            };
            removing.sa_handler = removeScratchAndEnd;
            removing.sa_flags = SA_RESETHAND;
            sigemptyset(&removing.sa_mask);
            ::sigaction(kEndingSignals[i], nullptr, &m_before[i]);
            if (m_before[i].sa_handler != SIG_IGN)
                ::sigaction(kEndingSignals[i], &removing, nullptr);
        }
    }
    ~RemovedOnEndingSignal()
    {
        EndingSignalsBlocked blocked;
        g_scratchExists.store(false);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &m_before[i], nullptr);
    }
    RemovedOnEndingSignal(const RemovedOnEndingSignal &) = delete;
    RemovedOnEndingSignal &operator=(const RemovedOnEndingSignal &) = delete;

    // The file to remove from now on. A name too long to note was too long
    // to create as well.
    void note(const std::string &path)
    {
        EndingSignalsBlocked blocked;
        if (path.size() < sizeof g_scratchPath) {
            std::memcpy(g_scratchPath, path.c_str(), path.size() + 1);
            g_scratchExists.store(true);
        }
    }
    // Nothing to remove any more.
    void forget() { g_scratchExists.store(false); }

private:
    struct sigaction m_before[std::size(kEndingSignals)];
};

// A private scratch file of our own, so that a scan never trips over the
// window's or another scan's: created once, under a name nobody has taken,
// and written through the descriptor it was created with. It is removed when
// the scan ends, and also when an ending signal stops the scan.
class TemporaryScratchFile
{
public:
    TemporaryScratchFile()
    {
        const char *folder = std::getenv("TMPDIR");
        const std::string pattern =
            std::string(folder && *folder ? folder : "/tmp") + "/ardvane-scan-XXXXXX";
        EndingSignalsBlocked blocked;
        m_file = std::make_unique<NewPrivateFile>(NewPrivateFile::UniqueName(), pattern);
        m_removed.note(m_file->Path());
    }
    ~TemporaryScratchFile()
    {
        EndingSignalsBlocked blocked;
        ::unlink(m_file->Path().c_str());
        m_removed.forget();
    }
    TemporaryScratchFile(const TemporaryScratchFile &) = delete;
    TemporaryScratchFile &operator=(const TemporaryScratchFile &) = delete;

    NewPrivateFile &file() { return *m_file; }

private:
    RemovedOnEndingSignal m_removed; // outlives m_file's removal
    std::unique_ptr<NewPrivateFile> m_file;
};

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

// The facts of the page the rule mode analysed, read again from `path`: its
// text, which ends at its first NUL byte as the analysis's does, and the
// links the HTML mode would list in it.
PageFacts analysedPageFacts(const std::string &path)
{
    PageFacts facts;
    // Standard input that is no file was read up by the scan.
    struct stat input
    {
    };
    if (path == "/dev/stdin" && (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)))
        return facts;
    MappedFile file(path, FileKinds::Any);
    if (!file.IsOpen())
        return facts;
    file.Load(std::numeric_limits<std::size_t>::max(), MappedFile::StreamEnd::AtFirstNul);
    std::string_view text = file.Bytes();
    text = text.substr(0, text.find('\0'));
    facts.bytes = static_cast<std::int64_t>(text.size());
    facts.htmlLinks = static_cast<std::int64_t>(
        ScanHtmlLinks(text, HtmlLinkOptions(), [](const HtmlLink &) {}).links);
    return facts;
}

// The rule mode: the window's scan (RunScan), each find written as it comes.
ScanOutcome runRuleScan(const ScanOptions &options, const FetchOptions &fetch, LinkOutput &output,
                        ProgressLine &progress, PageFacts &facts)
{
    ScanRequest request;
    request.page = options.page;
    if (!options.rulesFile.empty()) {
        request.rules.LoadFromFile(options.rulesFile);
        // The rules are checked before anything is fetched, so that their
        // failure can name the file they came from.
        try {
            THTMLKeyParser().SetParser(request.rules);
        } catch (const Exception &error) {
            throw Exception("rules file \"" + options.rulesFile + "\": " + error.Message());
        }
    }

    std::unique_ptr<TemporaryScratchFile> temporary;
    std::unique_ptr<RemovedOnEndingSignal> besideRemoved;
    if (options.source == PageSource::File) {
        request.source = ScanSource::File;
        // The user named this file: a link, a pipe or a device is theirs to
        // give (its text still ends at its first NUL byte, within the limit).
        request.fileKinds = FileKinds::Any;
        if (request.page == kStandardInputName)
            request.page = "/dev/stdin";
    } else if (options.scratchFile.empty()) {
        temporary = std::make_unique<TemporaryScratchFile>();
        request.scratch.created = &temporary->file();
    } else {
        request.scratch.path = options.scratchFile;
        // The page comes into a file beside the kept one, which takes the
        // kept one's place only once the page is whole: an ending signal on
        // the way removes it. (A signal between its creation and its note
        // would leave it: the scan unit makes it.)
        besideRemoved = std::make_unique<RemovedOnEndingSignal>();
        request.scratch.onBesideFile = [&besideRemoved](const std::string &path) {
            besideRemoved->note(path);
        };
    }
    // A failed fetch is an error here, and a kept page is replaced only once
    // the new one has come.
    request.afterFailedFetch = AfterFailedFetch::Stop;
    request.fetch = fetch;

    // When the finds go to the same terminal as the progress line, the line
    // gives way to them.
    const bool findsOnTerminal = ::isatty(STDOUT_FILENO) == 1;
    std::int64_t finds = 0;
    ScanOutcome outcome = RunScan(request, [&](THTMLKeyParser *, const std::string &,
                                               std::string_view found, std::string_view) {
        if (findsOnTerminal)
            progress.clear();
        LinkRecord record;
        record.target = found;
        output.add(record);
        if (!findsOnTerminal)
            progress.found(++finds);
    });
    // Nothing found: the page is read again (the scratch file before it
    // goes) to tell why.
    if (outcome.PageCame() && output.written() == 0)
        facts = analysedPageFacts(options.source == PageSource::File ? request.page
                                  : temporary                        ? temporary->file().Path()
                                                                     : options.scratchFile);
    return outcome;
}

int runScan(const ScanOptions &options)
{
    // A sign of life for a person at a terminal, never for a pipe or a file.
    ProgressLine progress(stderr, !options.quiet && ::isatty(STDERR_FILENO) == 1);
    FetchOptions fetch;
    fetch.onProgress = [&progress](const FetchProgress &p) { progress.fetched(p); };
    if (options.follow) {
        fetch.followRedirects = *options.follow;
        fetch.onRedirect = [&progress](const std::string &from, const std::string &to) {
            progress.clear();
            std::fprintf(stderr, "moved: %s -> %s\n", from.c_str(), to.c_str());
        };
    }
    LinkOutput output(stdout, options);
    ScanOutcome outcome;
    PageFacts facts;
    try {
        if (options.mode == ScanMode::Html) {
            HtmlModeResult result = RunHtmlMode(options, fetch, output, progress);
            outcome = std::move(result.outcome);
            facts.bytes = static_cast<std::int64_t>(result.pageBytes);
        } else {
            outcome = runRuleScan(options, fetch, output, progress, facts);
        }
    } catch (...) {
        progress.clear();
        throw;
    }
    progress.clear();
    if (!outcome.PageCame())
        return reportFailure(FailureSentence(outcome));
    output.flush();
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

} // namespace ardvane

int main(int argc, char **argv)
{
    using namespace ardvane;
    // Letter case follows the user's locale; the tables are made before any
    // search and never change afterwards.
    std::setlocale(LC_CTYPE, "");
    InitCaseTables();
    // The HTTP client's sockets need an application object (no event loop).
    QCoreApplication application(argc, argv);

    const ParsedArguments parsed =
        parseScanArguments(std::vector<std::string_view>(argv + 1, argv + argc));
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
        return runScan(parsed.options);
    } catch (const OutputClosed &) {
        endAsByABrokenPipe();
    } catch (const Exception &error) {
        return reportFailure(error.Message());
    } catch (const std::exception &error) {
        return reportFailure(error.what());
    }
}
