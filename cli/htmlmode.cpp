#include "cli/htmlmode.h"

#include "cli/linkresolver.h"
#include "core/html/htmllinks.h"
#include "scan/htmlscan.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ardvane {

namespace {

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
std::string pageBase(const ScanOptions &options, const HtmlPage &page)
{
    const std::string address =
        options.source == PageSource::File ? options.base : addressUrl(page.outcome.address);
    if (const std::optional<std::string> href = FirstHtmlBaseHref(page.Bytes()))
        if (std::optional<std::string> resolved = ResolveBase(address, *href))
            return std::move(*resolved);
    return address;
}

} // namespace

HtmlModeResult RunHtmlMode(const ScanOptions &options, LinkOutput &output, ProgressLine &progress)
{
    HtmlPageRequest request;
    request.source = options.source == PageSource::File ? ScanSource::File : ScanSource::Address;
    request.page = options.page;
    request.scratchPath = options.scratchFile;
    request.fetch.onProgress = [&progress](const FetchProgress &p) { progress.fetched(p); };
    const HtmlPage page = LoadHtmlPage(request);

    HtmlModeResult result;
    result.outcome = page.outcome;
    if (!page.outcome.PageCame())
        return result;
    result.pageBytes = page.Bytes().size();

    // With --absolute: the base every target is resolved against, known
    // before the first find is written.
    std::optional<LinkResolver> resolver;
    if (options.absolute)
        resolver.emplace(pageBase(options, page));

    HtmlLinkOptions links;
    links.selection.AddTagList(options.tags);
    // Only the records that show it pay for reading the link text.
    links.linkText = options.format != OutputFormat::Lines;

    // The page is whole in memory by now, and its scan takes less time than
    // the line would show for: no more progress from here on.
    progress.clear();
    ScanHtmlLinks(page.Bytes(), links, [&](const HtmlLink &link) {
        LinkRecord record;
        record.target = link.target;
        record.text = link.text;
        record.tag = link.tag;
        record.attribute = link.attribute;
        record.line = link.line;
        if (resolver)
            record.resolved = resolver->Resolve(link.target);
        output.add(record);
    });
    return result;
}

} // namespace ardvane
