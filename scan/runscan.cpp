#include "scan/runscan.h"

#include "core/base/bytepipe.h"
#include "core/base/crlfwriter.h"
#include "core/base/sharedtext.h"
#include "scan/filescan.h"
#include "scan/pagetext.h"
#include "scan/scratchwriter.h"
#include "scan/textpieces.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace ardvane {

namespace {

// Step 1: the page is fetched, and its body goes to `onBody` as it arrives.
void fetchPage(const std::string &page, FetchOptions options, ScanOutcome &outcome,
               std::function<void(std::string_view)> onBody)
{
    options.onBody = std::move(onBody);
    FetchResult fetched = Fetch(page, options);
    outcome.failure = std::move(fetched.failure);
    outcome.statusCode = fetched.statusCode;
    outcome.location = std::move(fetched.location);
    outcome.contentType = std::move(fetched.contentType);
    outcome.address = std::move(fetched.address);
}

// Step 1 on a fetching thread of its own, which `stop` breaks off: each
// piece of the body goes through `lines` as soon as it has come, however
// slowly the page arrives, so that an analysis behind it reads it at once;
// the lines end with the page, when it came.
void fetchLines(const ScanRequest &request, std::stop_token stop, ScanOutcome &outcome,
                CrLfWriter &lines)
{
    FetchOptions options = request.fetch;
    options.stop = std::move(stop);
    fetchPage(request.page, std::move(options), outcome, [&lines](std::string_view bytes) {
        lines.Write(bytes);
        lines.Flush();
    });
    if (outcome.PageCame())
        lines.Finish();
}

// Ends, on the analysing thread, the analysis of a page whose fetch failed
// while it was still arriving.
struct FetchFailed
{
};

// The text as the analysis reads it, shown to `onText` a stretch at a time,
// each byte once and in order, as it is added.
class ShownText : public TextSource
{
public:
    ShownText(TextSource &text, const std::function<void(std::string_view)> &onText)
        : m_text(text), m_onText(onText)
    {}

    std::string_view Held() const override { return m_text.Held(); }
    std::size_t First() const override { return m_text.First(); }
    bool More() override
    {
        const std::size_t end = m_text.First() + m_text.Held().size();
        if (!m_text.More())
            return false;
        m_onText(m_text.Held().substr(end - m_text.First()));
        return true;
    }
    void Release(std::size_t offset) override { m_text.Release(offset); }
    bool ReportsNow(bool wait) override { return m_text.ReportsNow(wait); }
    SharedText Shared() const override { return m_text.Shared(); }

private:
    TextSource &m_text;
    const std::function<void(std::string_view)> &m_onText;
};

// The fetch on a thread of its own, which a stop of the request's, or the
// end of the scan, breaks off.
class FetchThread
{
public:
    FetchThread(std::stop_token requestStop, std::function<void(std::stop_token)> body)
        : m_forward(std::move(requestStop), [this] { m_stop.request_stop(); }),
          m_thread([this, body = std::move(body)] {
              // Named, so that a profiler or a debugger tells it from the
              // analysis.
              ::pthread_setname_np(::pthread_self(), "ardvane-fetch");
              body(m_stop.get_token());
          })
    {}
    ~FetchThread()
    {
        m_stop.request_stop();
        Join();
    }
    FetchThread(const FetchThread &) = delete;
    FetchThread &operator=(const FetchThread &) = delete;

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::stop_source m_stop;
    std::stop_callback<std::function<void()>> m_forward;
    std::thread m_thread;
};

// The reading end of the body's pipe, closed on every way out of the
// analysis, so that a fetch waiting for room goes on (and is stopped).
class ReadingEnd
{
public:
    explicit ReadingEnd(BytePipe &pipe) : m_pipe(pipe) {}
    ~ReadingEnd() { m_pipe.StopReading(); }
    ReadingEnd(const ReadingEnd &) = delete;
    ReadingEnd &operator=(const ReadingEnd &) = delete;

private:
    BytePipe &m_pipe;
};

// Steps 1 to 5 with the analysis beside the fetch (TextHeld::InPieces): the
// fetching thread makes the body's CR LF lines as it arrives and hands them
// through a pipe in memory to the analysis on the calling thread (and writes
// them to the scratch file, when there is one), so that the analysis, the
// larger part of the work, does nothing else.
ScanOutcome scanWhileArriving(const ScanRequest &request, THTMLKeyParser &parser)
{
    ScanOutcome outcome;
    outcome.page = request.page;
    const bool keepsFile = request.scratch.created != nullptr || !request.scratch.path.empty();
    ScratchWriter scratch(request.scratch, request.afterFailedFetch);
    BytePipe body;
    std::exception_ptr fetchFailure;
    {
        FetchThread fetching(request.fetch.stop, [&](std::stop_token stop) {
            bool came = false;
            try {
                // The lines go to the analysis, and to the scratch file when
                // there is one.
                CrLfWriter lines(
                    [&](std::string_view block) {
                        if (keepsFile)
                            scratch.Write(block);
                        body.Write(block);
                    },
                    PieceTextSource::kDefaultPieceBytes);
                // Once the analysis has ended (a handler's failure), the rest
                // is dropped, and the fetch is stopped.
                fetchLines(request, stop, outcome, lines);
                came = outcome.PageCame();
            } catch (...) {
                fetchFailure = std::current_exception();
            }
            body.Close(came);
        });

        // The analysis reads the body behind the fetch, and ends with it.
        try {
            const ReadingEnd reading(body);
            PieceTextSource lines(
                [&body](char *into, std::size_t most) {
                    const std::size_t got = body.Read(into, most);
                    if (got == 0 && !body.Complete())
                        throw FetchFailed{};
                    return got;
                },
                PieceTextSource::Form::AsIs);
            if (request.onText) {
                ShownText shown(lines, request.onText);
                parser.AnalyseStream(shown);
            } else {
                parser.AnalyseStream(lines);
            }
        } catch (const FetchFailed &) {
        }
        fetching.Join();
    }
    if (fetchFailure)
        std::rethrow_exception(fetchFailure);
    if (!keepsFile)
        return outcome;
    if (outcome.PageCame()) {
        scratch.Keep();
        return outcome;
    }
    // The fetch failed: the page is dropped as AfterFailedFetch says.
    scratch.Drop();
    if (request.afterFailedFetch == AfterFailedFetch::ScanNothing)
        parser.SetFileName(scratch.Keep());
    return outcome;
}

// Tells the request's onFindsSettled, once, whether the finds reported so
// far are the page's; when nothing has told it by the end of the scan, they
// are not.
class FindsSettler
{
public:
    explicit FindsSettler(const std::function<void(bool)> &onSettled) : m_onSettled(onSettled) {}
    ~FindsSettler() { Settle(false); }
    FindsSettler(const FindsSettler &) = delete;
    FindsSettler &operator=(const FindsSettler &) = delete;

    // Safe to call from any thread; only the first call counts.
    void Settle(bool keep)
    {
        if (!m_settled.exchange(true) && m_onSettled)
            m_onSettled(keep);
    }

private:
    const std::function<void(bool)> &m_onSettled;
    std::atomic<bool> m_settled{false};
};

// Steps 1 to 5 one after the other (TextHeld::Whole): the page is analysed
// once every byte has come and the scratch file holds it, so that every find
// is the page's; `settler` is told so before the first.
ScanOutcome scanWhole(const ScanRequest &request, THTMLKeyParser &parser, FindsSettler &settler)
{
    ScanOutcome outcome;
    outcome.page = request.page;
    std::string analysed = request.page;
    SharedText text;
    {
        // The body flows from the socket through the line writer into
        // memory, as the text to analyse, and from there into the scratch
        // file: the page is held once, as that text, and never as lines. The
        // writers are gone before the text is analysed.
        ScratchWriter scratch(request.scratch, request.afterFailedFetch);
        PageText page(scratch);
        CrLfWriter lines([&page](std::string_view block) { page.Add(block); },
                         [&page] { return page.Room(); });
        fetchPage(request.page, request.fetch, outcome,
                  [&lines](std::string_view bytes) { lines.Write(bytes); });
        if (outcome.PageCame())
            lines.Finish();
        page.Finish();
        if (!outcome.PageCame()) {
            scratch.Drop();
            if (request.afterFailedFetch == AfterFailedFetch::Stop)
                return outcome;
        }
        analysed = scratch.Keep();
        if (outcome.PageCame())
            text = page.Take();
    }

    // Step 5: the page's text, as the file holds it. A page that came with
    // no byte, or that failed, is the empty file; a text that could not be
    // kept is read back from the file by its name (a new file name analyses
    // the file at once).
    settler.Settle(outcome.PageCame());
    if (text)
        parser.AnalyseText(text);
    else
        parser.SetFileName(analysed);
    return outcome;
}

// Steps 1 to 5 with the page held whole and analysed beside the fetch
// (TextHeld::WholeWhileArriving): the fetching thread writes the page's
// lines into memory and, behind that, into the scratch file, as in the
// steps one after the other, while the calling thread analyses the text as
// far as it has come. What the caller is shown is what the steps one after
// the other give: the finds are the page's only once the page has come and
// the scratch file holds it (FindsSettler), and a page that fails, or whose
// text cannot be kept, goes on from there as it would have.
ScanOutcome scanWholeWhileArriving(const ScanRequest &request, THTMLKeyParser &parser)
{
    ScanOutcome outcome;
    outcome.page = request.page;
    FindsSettler settler(request.onFindsSettled);
    ScratchWriter scratch(request.scratch, request.afterFailedFetch);
    PageText page(scratch);
    std::string analysed;
    std::exception_ptr fetchFailure;
    std::exception_ptr analysisFailure;
    {
        std::optional<FetchThread> fetching;
        try {
            fetching.emplace(request.fetch.stop, [&](std::stop_token stop) {
                bool kept = false;
                try {
                    CrLfWriter lines([&page](std::string_view block) { page.Add(block); },
                                     [&page] { return page.Room(); });
                    fetchLines(request, stop, outcome, lines);
                    if (outcome.PageCame()) {
                        page.Complete();
                    } else {
                        page.End(PageText::Ending::Lost);
                        page.Finish();
                        scratch.Drop();
                    }
                    if (outcome.PageCame() || request.afterFailedFetch != AfterFailedFetch::Stop)
                        analysed = scratch.Keep();
                    kept = outcome.PageCame() && !page.GaveUpShownText();
                } catch (...) {
                    fetchFailure = std::current_exception();
                    page.End(PageText::Ending::Lost);
                }
                settler.Settle(kept);
            });
        } catch (const std::system_error &) {
        }
        // No thread to be had: the steps run one after the other.
        if (!fetching)
            return scanWhole(request, parser, settler);
        try {
            ArrivingText text(page);
            parser.AnalyseStream(text);
        } catch (const TextEnded &) {
        } catch (...) {
            analysisFailure = std::current_exception();
        }
        // The fetch goes on to its end, as it would before an analysis.
        fetching->Join();
    }
    if (fetchFailure)
        std::rethrow_exception(fetchFailure);
    if (outcome.PageCame() && page.Whole()) {
        if (analysisFailure)
            std::rethrow_exception(analysisFailure);
        return outcome;
    }
    // The page did not come, or its text could not be kept: whatever the
    // analysis found or met in it is not the page's, and the scan goes on as
    // it would have, with the file the page left.
    if (!outcome.PageCame() && request.afterFailedFetch == AfterFailedFetch::Stop)
        return outcome;
    parser.SetFileName(analysed);
    return outcome;
}

} // namespace

ScanOutcome RunScan(const ScanRequest &request, const TKeyFoundEvent &onFind)
{
    ScanOutcome outcome;
    outcome.page = request.page;
    // A file is analysed where it lies, by the part of the scan that needs
    // no network.
    if (request.source == ScanSource::File) {
        ScanPageFile(request.page, request.rules, request.fileKinds, onFind);
        return outcome;
    }

    // Rules that are no rules fail before anything is fetched.
    THTMLKeyParser parser;
    SetUpScanParser(parser, request.rules, request.fileKinds, onFind);
    switch (request.textHeld) {
    case TextHeld::InPieces:
        return scanWhileArriving(request, parser);
    case TextHeld::WholeWhileArriving:
        return scanWholeWhileArriving(request, parser);
    case TextHeld::Whole:
        break;
    }
    FindsSettler settler(request.onFindsSettled);
    return scanWhole(request, parser, settler);
}

} // namespace ardvane
