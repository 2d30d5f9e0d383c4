#include "cli/htmlmode.h"

#include "core/encoding/charset.h"
#include "core/encoding/decode.h"
#include "core/encoding/sniff.h"
#include "core/html/htmllinks.h"
#include "scan/filescan.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ardvane {

namespace {

// True when every byte of `text` is ASCII.
bool isAscii(std::string_view text)
{
    // Eight bytes at a time: the compiler makes this a vector loop.
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i)
        high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080u) == 0;
}

// `field` as valid UTF-8: itself when it is, else a copy in `scratch` with
// each invalid sequence as U+FFFD.
std::string_view validUtf8(std::string_view field, std::string &scratch)
{
    if (isAscii(field))
        return field;
    scratch.clear();
    AppendValidUtf8(scratch, field);
    return scratch;
}

// The page, whole in memory: a file's read here, an address's fetched.
HtmlPage loadPage(const ScanOptions &options, ProgressLine &progress, QtScanParts *qt)
{
    if (options.source == PageSource::File)
        return LoadHtmlFile(options.page);
    return RequireQt(qt).FetchHtmlPage(options, progress);
}

} // namespace

HtmlModeResult RunHtmlMode(const ScanOptions &options, LinkOutput &output, ProgressLine &progress,
                           QtScanParts *qt)
{
    const HtmlPage page = loadPage(options, progress, qt);

    HtmlModeResult result;
    result.outcome = page.outcome;
    if (!page.outcome.PageCame())
        return result;
    result.pageBytes = page.Bytes().size();

    // The page as UTF-8: its text when it is in another set and holds more
    // than ASCII (decoded whole, so that character references, which the
    // extractor decodes to UTF-8, are never decoded a second time); else its
    // own bytes, whose finds are made valid UTF-8 one by one.
    const std::string forced = CharsetFromLabel(options.charset).value_or(std::string());
    const CharsetChoice charset =
        DetectCharset(page.Bytes(), page.outcome.contentType.value_or(std::string()), forced);
    std::string_view text = page.Bytes().substr(charset.bomLength);
    std::string decoded;
    const bool needsDecoding =
        !IsAsciiCompatible(charset.name) || (charset.name != "UTF-8" && !isAscii(text));
    if (needsDecoding) {
        decoded = DecodeToUtf8(text, charset.name);
        text = decoded;
    }
    const bool checkUtf8 = !needsDecoding && charset.name == "UTF-8";

    // With --absolute: the base every target is resolved against, known
    // before the first find is written.
    TargetResolver resolver;
    if (options.absolute)
        resolver = RequireQt(qt).ResolverFor(options, page.outcome.address, text);

    HtmlLinkOptions links;
    links.selection.AddTagList(options.tags);
    // Only the records that show them pay for the link text and the line numbers.
    links.linkText = options.format != OutputFormat::Lines;
    links.lineNumbers = options.format != OutputFormat::Lines;

    // The page is whole in memory by now, and its scan takes less time than
    // the line would show for: no more progress from here on.
    progress.clear();
    std::string validTarget, validText; // reused for finds that need mending
    ScanHtmlLinks(text, links, [&](const HtmlLink &link) {
        LinkRecord record;
        record.target = checkUtf8 ? validUtf8(link.target, validTarget) : link.target;
        record.text = link.text;
        if (checkUtf8 && link.text)
            record.text = validUtf8(*link.text, validText);
        record.tag = link.tag;
        record.attribute = link.attribute;
        record.line = link.line;
        if (resolver)
            record.resolved = resolver(record.target);
        output.add(record);
    });
    return result;
}

} // namespace ardvane
