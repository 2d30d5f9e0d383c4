#include "scan/runscan.h"

#include "core/base/exceptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

namespace ardvane {

namespace {

// Step 1: the page's body as lines, by the string list's text rules (a NUL
// byte ends the text). The lines keep the body's own storage: the page is not
// copied again.
TStringList fetchLines(const ScanRequest &request, ScanOutcome &outcome)
{
    FetchResult fetched = Fetch(request.page, request.fetch);
    outcome.failure = std::move(fetched.failure);
    outcome.statusCode = fetched.statusCode;
    outcome.location = std::move(fetched.location);
    outcome.contentType = std::move(fetched.contentType);
    outcome.address = std::move(fetched.address);
    TStringList lines;
    if (outcome.PageCame())
        lines.SetText(std::move(fetched.body));
    return lines;
}

// Steps 2 and 3: the scratch file that the page is written to, either the
// caller's or one created now (into `own`).
NewPrivateFile &openScratch(const ScratchFile &scratch, std::unique_ptr<NewPrivateFile> &own)
{
    if (scratch.created)
        return *scratch.created;
    if (scratch.makeFolders) {
        const std::string folder = std::filesystem::path(scratch.path).parent_path().string();
        if (!folder.empty())
            MakePrivateFolders(folder);
    }
    own = std::make_unique<NewPrivateFile>(scratch.path);
    return *own;
}

// The parser passes over a missing file in silence, as it must for a scratch
// file; a file that the request names is the user's, and its absence is a
// failure.
void requireFile(const std::string &path)
{
    if (FileExists(path))
        return;
    struct stat info
    {
    };
    const int error = ::stat(path.c_str(), &info) != 0 ? errno : EISDIR;
    throw CannotOpenFile(path, error);
}

} // namespace

ScanOutcome RunScan(const ScanRequest &request, const TKeyFoundEvent &onFind)
{
    // Rules that are no rules fail before anything is fetched or read.
    THTMLKeyParser parser;
    parser.SetParser(request.rules);
    parser.SetNamedFileKinds(request.fileKinds);
    parser.SetOnKeyFound(onFind);

    ScanOutcome outcome;
    outcome.page = request.page;

    std::string analysed = request.page;
    if (request.source == ScanSource::Address) {
        std::unique_ptr<NewPrivateFile> own;
        {
            TStringList lines = fetchLines(request, outcome);
            if (!outcome.PageCame() && request.afterFailedFetch == AfterFailedFetch::Stop)
                return outcome;
            NewPrivateFile &scratch = openScratch(request.scratch, own);
            // The lines go out in blocks: the page is not held a third time.
            lines.WriteText([&scratch](std::string_view block) { scratch.Write(block); });
            analysed = scratch.Path();
        }            // step 4: the lines are released
        own.reset(); // a file created here is closed before it is read back
    } else {
        requireFile(analysed);
    }

    // Step 5: a new file name analyses the file at once.
    parser.SetFileName(analysed);
    return outcome;
}

} // namespace ardvane
