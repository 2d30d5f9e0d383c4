#include "scan/htmlscan.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "scan/filescan.h"

#include <utility>

namespace ardvane {

HtmlPage LoadHtmlPage(const HtmlPageRequest &request)
{
    HtmlPage page;
    page.outcome.page = request.page;
    if (request.source == ScanSource::File) {
        page.m_file =
            LoadPageFile(request.page == kStandardInputName ? "/dev/stdin" : request.page);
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
