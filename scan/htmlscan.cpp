/*
 * Gets a page's bytes into memory, handing a file straight to LoadHtmlFile and moving a fetch's
 * results into the page's outcome and body.
 */
#include "scan/htmlscan.h"

#include "core/base/fileio.h"
#include "scan/filescan.h"

#include <utility>

namespace ardvane {

HtmlPage LoadHtmlPage(const HtmlPageRequest &request)
{
    if (request.source == ScanSource::File)
        return LoadHtmlFile(request.page);
    HtmlPage page;
    page.outcome.page = request.page;
    FetchResult fetched = Fetch(request.page, request.fetch);
    page.outcome.failure = std::move(fetched.failure);
    page.outcome.statusCode = fetched.statusCode;
    page.outcome.location = std::move(fetched.location);
    page.outcome.contentType = std::move(fetched.contentType);
    page.outcome.address = std::move(fetched.address);
    if (!page.outcome.PageCame())
        return page;
    page.m_body = std::move(fetched.body);
    // Written from m_body because fetched.body has already been moved from; a failure here throws,
    // and the caller gets no page.
    if (!request.scratchPath.empty())
        NewPrivateFile(request.scratchPath).Write(page.m_body);
    return page;
}

} // namespace ardvane
