#include "scan/runscan.h"

#include "core/base/crlfwriter.h"
#include "core/base/exceptions.h"
#include "scan/filescan.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace ardvane {

namespace {

// Step 1: the page is fetched, and its body goes to `onBody` as it arrives.
void fetchPage(const ScanRequest &request, ScanOutcome &outcome,
               std::function<void(std::string_view)> onBody)
{
    FetchOptions options = request.fetch;
    options.onBody = std::move(onBody);
    FetchResult fetched = Fetch(request.page, options);
    outcome.failure = std::move(fetched.failure);
    outcome.statusCode = fetched.statusCode;
    outcome.location = std::move(fetched.location);
    outcome.contentType = std::move(fetched.contentType);
    outcome.address = std::move(fetched.address);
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

    std::string analysed = request.page;
    {
        // The body flows from the socket through the line writer into the
        // scratch file: the page is held neither whole nor as lines. The
        // writer is gone before the file is read back.
        ScratchWriter scratch(request.scratch, request.afterFailedFetch);
        CrLfWriter lines([&scratch](std::string_view block) { scratch.Write(block); });
        fetchPage(request, outcome, [&lines](std::string_view bytes) { lines.Write(bytes); });
        if (outcome.PageCame()) {
            lines.Finish();
        } else {
            scratch.Drop();
            if (request.afterFailedFetch == AfterFailedFetch::Stop)
                return outcome;
        }
        analysed = scratch.Keep();
    }

    // Step 5: a new file name analyses the file at once.
    parser.SetFileName(analysed);
    return outcome;
}

} // namespace ardvane
