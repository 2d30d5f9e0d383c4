#include "scan/runscan.h"

#include "core/base/bytepipe.h"
#include "core/base/crlfwriter.h"
#include "core/base/exceptions.h"
#include "core/base/memoryadvice.h"
#include "core/base/sharedtext.h"
#include "scan/filescan.h"
#include "scan/textpieces.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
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

// Steps 2 and 3: the scratch file that the page's lines go into while it
// arrives. It is made when the first bytes are written (or when the fetch
// ends), so that a fetch that fails at once leaves everything as before; the
// caller's own file is written through. With Stop, a page kept at a named
// path is written to a new file beside it and put in its place only once the
// whole page has come: a failed fetch leaves the kept page as it was.
class ScratchWriter
{
public:
    ScratchWriter(const ScratchFile &scratch, AfterFailedFetch afterFailedFetch)
        : m_scratch(scratch),
          m_beside(!scratch.created && afterFailedFetch == AfterFailedFetch::Stop)
    {}
    ~ScratchWriter()
    {
        // A page cut short by a failure never stays beside the kept one.
        if (m_beside && m_own)
            ::unlink(m_own->Path().c_str());
    }
    ScratchWriter(const ScratchWriter &) = delete;
    ScratchWriter &operator=(const ScratchWriter &) = delete;

    void Write(std::string_view block) { file().Write(block); }
    // The file the page goes into, made now if it is not there yet.
    NewPrivateFile &Open() { return file(); }

    // The whole page has been written (or, with ScanNothing, none of it):
    // the file is made if no byte came, put in its place when it was written
    // beside it, and closed when it is ours. Returns the name to read it
    // back by.
    std::string Keep()
    {
        file();
        if (!m_own)
            return m_file->Path();
        const std::string written = m_own->Path();
        m_own.reset();
        if (!m_beside)
            return written;
        if (::rename(written.c_str(), m_scratch.path.c_str()) != 0) {
            const int error = errno;
            ::unlink(written.c_str());
            throw CannotCreateFile(m_scratch.path, error);
        }
        return m_scratch.path;
    }

    // The fetch failed: whatever of the page came is dropped. A file beside
    // the kept page goes; any other scratch file is left empty.
    void Drop()
    {
        if (m_beside) {
            if (m_own)
                ::unlink(m_own->Path().c_str());
            m_own.reset();
        } else if (m_scratch.created) {
            if (m_file && ::truncate(m_file->Path().c_str(), 0) != 0)
                throw StreamWriteError();
        } else if (m_own) {
            m_own.reset();
            m_file = nullptr;
            file(); // created anew once more, empty
        }
    }

private:
    NewPrivateFile &file()
    {
        if (m_file)
            return *m_file;
        if (m_scratch.created)
            return *(m_file = m_scratch.created);
        if (m_scratch.makeFolders) {
            const std::string folder = std::filesystem::path(m_scratch.path).parent_path().string();
            if (!folder.empty())
                MakePrivateFolders(folder);
        }
        m_own = m_beside ? newBeside() : std::make_unique<NewPrivateFile>(m_scratch.path);
        m_file = m_own.get();
        return *m_file;
    }

    // A file of a name nobody has taken in the kept page's folder, so that
    // putting it in place is one rename. Its failure names the kept page,
    // the file the user asked for.
    std::unique_ptr<NewPrivateFile> newBeside() const
    {
        const std::string pattern = m_scratch.path + ".XXXXXX";
        try {
            auto beside = std::make_unique<NewPrivateFile>(NewPrivateFile::UniqueName(), pattern);
            if (m_scratch.onBesideFile)
                m_scratch.onBesideFile(beside->Path());
            return beside;
        } catch (const EFCreateError &error) {
            std::string message = error.Message();
            const std::string quoted = "\"" + pattern + "\"";
            if (const std::size_t at = message.find(quoted); at != std::string::npos)
                message.replace(at, quoted.size(), "\"" + m_scratch.path + "\"");
            throw EFCreateError(message, error.RaisedAt());
        }
    }

    const ScratchFile &m_scratch;
    const bool m_beside;
    std::unique_ptr<NewPrivateFile> m_own;
    NewPrivateFile *m_file = nullptr;
};

// The page's CR LF text as it is written: kept in memory, as the text to
// analyse (it is exactly the scratch file's bytes: CR LF lines, no NUL), so
// that the file need not be read back, and written to the scratch file from
// there by a thread of its own, behind the receiving, so that the writing
// does not hold the receiving up. The text never moves once written (a copy,
// or a buffer that grows by doubling, would hold it twice for a moment).
//
// The file is created on the receiving thread, with the first bytes, as
// ever; a write that fails is thrown on the receiving thread at the next
// block or at Finish, and nothing more is written, as when the receiving
// wrote the file itself. The text is given up, and the rest of the page
// written straight to the file, when its room cannot be set aside or the
// page is longer than the parser takes (the file read back then tells so).
//
// An analysis may read the text while it arrives, on a thread of its own
// (WaitForMore): it is shown the bytes as far as they have been written,
// and then how the text ended.
class PageText
{
public:
    explicit PageText(ScratchWriter &scratch) : m_scratch(scratch) {}
    ~PageText() { stopWriting(); }
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    void Add(std::string_view block)
    {
        throwWriteFailure();
        if (!m_dropped && keep(block)) {
            if (!m_writer.joinable() && !m_writeHere) {
                NewPrivateFile &file = m_scratch.Open();
                const char *bytes = m_text->View().data();
                try {
                    m_writer = std::thread([this, &file, bytes] {
                        // Named, so that a profiler tells it from the fetch.
                        ::pthread_setname_np(::pthread_self(), "ardvane-write");
                        writeBehind(file, bytes);
                    });
                } catch (const std::system_error &) {
                    // No thread to be had: this one writes, as it always could.
                    m_writeHere = true;
                }
            }
            if (m_writeHere)
                m_scratch.Write(block);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ready = m_text->Size();
            m_shown = m_text;
            // Each side is woken only once there is what it waits for.
            if (m_ready >= m_writerWants)
                m_writable.notify_one();
            if (m_ready >= m_readerWants)
                m_readable.notify_one();
            return;
        }
        if (!m_dropped) {
            // Every byte kept so far reaches the file before this block,
            // which may lie in the text's room: it is written before the
            // text is let go.
            stopWriting();
            throwWriteFailure();
            m_scratch.Write(block);
            m_text.reset();
            m_dropped = true;
            End(Ending::GivenUp);
            return;
        }
        m_scratch.Write(block);
    }

    // Where the line writer may put its next block: the text's room, so
    // that a block joins the text without a copy; nothing once the text is
    // given up.
    std::span<char> Room() { return !m_dropped && haveText() ? m_text->Room() : std::span<char>(); }

    // How the text ended, for the analysis that reads it while it arrives.
    enum class Ending {
        Arriving, // not yet: more may come
        Whole,    // every byte has come and is shown
        Lost,     // the page did not come (the fetch or the scratch file failed)
        GivenUp,  // the text could not be kept; the page goes on into the file
    };
    // The fetching thread: the text has ended as `ending` says. The first
    // word stays.
    void End(Ending ending)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending == Ending::Arriving)
            m_ending = ending;
        m_readable.notify_one();
    }
    // The text as the analysis sees it: the bytes written so far, the room
    // that holds them (shared, never moving), and how the text ended.
    struct Shown
    {
        std::shared_ptr<const ReservedBuffer> text;
        std::size_t size = 0;
        Ending ending = Ending::Arriving;
    };
    // The analysing thread: waits until a megabyte more than `seen` bytes
    // is shown, or the text has ended. (Its finds count only once the page
    // has come: it need not follow the page closer than that, and it is
    // woken some sixty times for a page of sixty megabytes, not a thousand.)
    Shown WaitForMore(std::size_t seen)
    {
        constexpr std::size_t kShowBytes = std::size_t{1} << 20;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readerWants = seen + kShowBytes;
        m_readable.wait(lock,
                        [&] { return m_ready >= m_readerWants || m_ending != Ending::Arriving; });
        m_readerWants = SIZE_MAX;
        return Shown{m_shown, m_ready, m_ending};
    }
    // Whether the text came whole and was shown to the end.
    bool Whole()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ending == Ending::Whole;
    }
    // Whether bytes of the text were shown before it was given up: the
    // finds made in them are not the page's.
    bool GaveUpShownText()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ending == Ending::GivenUp && m_ready > 0;
    }

    // Every block has come (or the fetch failed): waits until the file
    // holds every byte kept, and lets a write's failure through.
    void Finish()
    {
        stopWriting();
        throwWriteFailure();
    }

    // The whole text, when it was kept: handed over, its unused room given
    // back. Empty when it was given up, or when no byte came.
    SharedText Take()
    {
        if (m_dropped || !m_text)
            return {};
        m_text->Trim();
        const std::string_view bytes = m_text->View();
        return SharedText::Within(std::move(m_text), bytes);
    }

    // Every block has come and reached the file: the unused room is given
    // back (the analysis reads only the bytes shown), and the text is whole.
    void Complete()
    {
        Finish();
        if (!m_dropped && m_text)
            m_text->Trim();
        End(Ending::Whole);
    }

private:
    // The text's room, made with the first bytes; false when it cannot be
    // set aside.
    bool haveText()
    {
        if (!m_text && !m_dropped) {
            try {
                // One byte more than the parser takes, so that a text that
                // fills the room exactly is still known to be whole.
                m_text = std::make_shared<ReservedBuffer>(THTMLKeyParser::kMaxTextLength + 1);
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        return m_text != nullptr;
    }

    // Appends `block` to the text (a block written into its Room() only
    // joins it); false when the text cannot hold it.
    bool keep(std::string_view block)
    {
        if (!haveText())
            return false;
        const bool inRoom = block.data() == m_text->Room().data();
        return (inRoom ? m_text->Commit(block.size()) : m_text->Append(block)) &&
               m_text->Size() <= THTMLKeyParser::kMaxTextLength;
    }

    // The writing thread: writes the bytes kept, from `bytes` on, as they
    // come, until told to stop and every byte is written, or a write fails.
    // The bytes go out a megabyte or more at a time, into room the file
    // system sets aside ahead of them: a page costs the system less to
    // store that way than in the pieces it arrives in.
    void writeBehind(NewPrivateFile &file, const char *bytes)
    {
        constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
        constexpr std::size_t kRoomAhead = std::size_t{32} << 20;
        std::size_t written = 0;
        for (;;) {
            std::size_t ready = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_writerWants = written + kWriteBytes;
                m_writable.wait(lock, [&] { return m_ready >= m_writerWants || m_stopping; });
                m_writerWants = SIZE_MAX;
                ready = m_ready;
                if (ready == written)
                    return;
            }
            try {
                if (ready > kWriteBytes)
                    file.ReserveRoom((ready / kRoomAhead + 1) * kRoomAhead);
                file.Write(std::string_view(bytes + written, ready - written));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = std::current_exception();
                return;
            }
            written = ready;
        }
    }

    void stopWriting()
    {
        if (!m_writer.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_writable.notify_one();
        }
        m_writer.join();
    }

    void throwWriteFailure()
    {
        std::exception_ptr failure;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            failure = std::exchange(m_failure, nullptr);
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    ScratchWriter &m_scratch;
    std::shared_ptr<ReservedBuffer> m_text;
    bool m_dropped = false;
    bool m_writeHere = false; // no writing thread could be started
    std::thread m_writer;
    std::mutex m_mutex;
    // The writing thread waits on the first, the analysis on the second.
    std::condition_variable m_writable;
    std::condition_variable m_readable;
    // Guarded by m_mutex: the bytes of the text that may be written and
    // read, the text that holds them, how many the writing thread and the
    // analysis wait for (SIZE_MAX: none), the end of the writing, how a write
    // failed, and how the text ended.
    std::size_t m_ready = 0;
    std::size_t m_writerWants = SIZE_MAX;
    std::size_t m_readerWants = SIZE_MAX;
    std::shared_ptr<const ReservedBuffer> m_shown;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    Ending m_ending = Ending::Arriving;
};

// Ends, on the analysing thread, the analysis of a page whose text will not
// come whole: its fetch failed, or its text could not be kept.
struct TextEnded
{
};

// The page's text as it arrives (PageText), for an analysis beside the
// fetch: the bytes shown so far, from the text's start, which stay where
// they are and stay held, so that the finds may refer into them.
class ArrivingText : public TextSource
{
public:
    explicit ArrivingText(PageText &page) : m_page(page) {}

    std::string_view Held() const override
    {
        return m_text ? std::string_view(m_text->Data(), m_size) : std::string_view();
    }
    std::size_t First() const override { return 0; }
    bool More() override
    {
        const PageText::Shown shown = m_page.WaitForMore(m_size);
        if (shown.ending == PageText::Ending::Lost || shown.ending == PageText::Ending::GivenUp)
            throw TextEnded{};
        if (shown.size <= m_size)
            return false;
        m_text = shown.text;
        m_size = shown.size;
        return true;
    }
    SharedText Shared() const override
    {
        return m_text ? SharedText::Within(m_text, Held()) : SharedText();
    }

private:
    PageText &m_page;
    std::shared_ptr<const ReservedBuffer> m_text;
    std::size_t m_size = 0;
};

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
    bool kept = false;
    {
        std::optional<FetchThread> fetching;
        try {
            fetching.emplace(request.fetch.stop, [&](std::stop_token stop) {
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
                    kept = false;
                    fetchFailure = std::current_exception();
                    page.End(PageText::Ending::Lost);
                }
                settler.Settle(kept);
            });
        } catch (const std::system_error &) {
            // No thread to be had: the steps run one after the other.
            fetching.reset();
        }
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
