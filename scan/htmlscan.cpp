#include "scan/htmlscan.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace ardvane {

namespace {

// The page of a file the user names: a link, a pipe or a device is theirs to
// give, and all of its bytes are the page (a NUL byte too).
std::unique_ptr<MappedFile> readFile(const std::string &path)
{
    auto file = std::make_unique<MappedFile>(path, FileKinds::Any);
    if (!file->IsOpen()) {
        struct stat info
        {
        };
        throw CannotOpenFile(FullPath(path), ::stat(path.c_str(), &info) != 0 ? errno : EISDIR);
    }
    file->Load(std::numeric_limits<std::size_t>::max());
    return file;
}

} // namespace

HtmlPage LoadHtmlPage(const HtmlPageRequest &request)
{
    HtmlPage page;
    page.outcome.page = request.page;
    if (request.source == ScanSource::File) {
        page.m_file = readFile(request.page == kStandardInputName ? "/dev/stdin" : request.page);
        return page;
    }
    FetchResult fetched = Fetch(request.page, request.fetch);
    page.outcome.failure = std::move(fetched.failure);
    page.outcome.statusCode = fetched.statusCode;
    page.outcome.location = std::move(fetched.location);
    page.outcome.contentType = std::move(fetched.contentType);
    page.outcome.address = std::move(fetched.address);
    if (!page.outcome.PageCame())
        return page;
    page.m_body = std::move(fetched.body);
    if (!request.scratchPath.empty())
        NewPrivateFile(request.scratchPath).Write(page.m_body);
    return page;
}

} // namespace ardvane
