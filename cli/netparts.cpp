#include "cli/netparts.h"

#include "cli/linkresolver.h"
#include "core/html/htmllinks.h"
#include "scan/htmlscan.h"
#include "scan/runscan.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ardvane {

namespace {

// The name of the file a page comes into beside a kept one, for the signal
// handler: a copy in memory that is never freed, which the handler uses
// while g_scratchExists is set.
char g_scratchPath[PATH_MAX];
std::atomic<bool> g_scratchExists{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the flag without a lock");

// The signals that end a scan from outside: Ctrl-C, kill, a closed terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes that file, then lets the signal end the program as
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

// While it lives, an ending signal removes the file last noted (the page
// coming in beside a kept one) before it ends the program. A signal that is ignored (a scan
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

// The fetch's options: its progress on the line, and the redirections that
// --follow asks for, each told on standard error as it is followed.
FetchOptions fetchOptions(const ScanOptions &options, ProgressLine &progress)
{
    FetchOptions fetch;
    fetch.onProgress = [&progress](const FetchProgress &p) { progress.fetched(p); };
    if (options.follow) {
        fetch.followRedirects = *options.follow;
        fetch.onRedirect = [&progress](const std::string &from, const std::string &to) {
            progress.clear();
            std::fprintf(stderr, "moved: %s -> %s\n", from.c_str(), to.c_str());
        };
    }
    return fetch;
}

// The address a page came from, as a URL: "http://" may have been left out.
std::string addressUrl(const std::string &address)
{
    const auto startsWith = [&address](std::string_view scheme) {
        return address.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(),
                          [](char a, char b) { return a == (b | 0x20); });
    };
    return startsWith("http://") || startsWith("https://") ? address : "http://" + address;
}

// The page's base: its first <base href>, resolved against the address it
// came from (after redirects) or --base; that address when it has none or
// one that leads nowhere.
std::string pageBase(const ScanOptions &options, const std::string &fetched, std::string_view text)
{
    const std::string address =
        options.source == PageSource::File ? options.base : addressUrl(fetched);
    if (const std::optional<std::string> href = FirstHtmlBaseHref(text))
        if (std::optional<std::string> resolved = ResolveBase(address, *href))
            return std::move(*resolved);
    return address;
}

} // namespace

bool NetScanParts::IsUsableBase(std::string_view base)
{
    return LinkResolver(base).IsUsable();
}

ScanOutcome NetScanParts::ScanAddress(const ScanOptions &options, const TStringList &rules,
                                      ProgressLine &progress, const TKeyFoundEvent &onFind,
                                      const std::function<void(std::string_view)> &onText)
{
    ScanRequest request;
    request.page = options.page;
    request.rules = rules;
    std::unique_ptr<RemovedOnEndingSignal> besideRemoved;
    if (!options.scratchFile.empty()) {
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
    // The page is analysed while it arrives, and never held whole: the finds
    // are written, not kept. Without --scratch no file is written at all.
    request.textHeld = TextHeld::InPieces;
    request.onText = onText;
    request.fetch = fetchOptions(options, progress);
    return RunScan(request, onFind);
}

HtmlPage NetScanParts::FetchHtmlPage(const ScanOptions &options, ProgressLine &progress)
{
    HtmlPageRequest request;
    request.source = ScanSource::Address;
    request.page = options.page;
    request.scratchPath = options.scratchFile;
    request.fetch = fetchOptions(options, progress);
    return LoadHtmlPage(request);
}

TargetResolver NetScanParts::ResolverFor(const ScanOptions &options, const std::string &address,
                                         std::string_view text)
{
    return [resolver = LinkResolver(pageBase(options, address, text))](
               std::string_view target) mutable { return resolver.Resolve(target); };
}

} // namespace ardvane
