#include "cli/htmlmode.h"

#include "core/encoding/charset.h"
#include "core/encoding/decode.h"
#include "core/encoding/sniff.h"
#include "core/html/htmllinks.h"
#include "core/html/htmllinkstream.h"
#include "core/html/parallelscan.h"
#include "scan/filescan.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Writes each find of the page to `output`: its target and link text as
// valid UTF-8 (mended when `checkUtf8`), resolved when `resolver` is set.
class FindWriter
{
public:
    FindWriter(LinkOutput &output, bool checkUtf8, const TargetResolver &resolver)
        : m_output(output), m_checkUtf8(checkUtf8), m_resolver(resolver)
    {}

    void operator()(const HtmlLink &link)
    {
        LinkRecord record;
        record.target = m_checkUtf8 ? validUtf8(link.target, m_validTarget) : link.target;
        record.text = link.text;
        if (m_checkUtf8 && link.text)
            record.text = validUtf8(*link.text, m_validText);
        record.tag = link.tag;
        record.attribute = link.attribute;
        record.line = link.line;
        if (m_resolver)
            record.resolved = m_resolver(record.target);
        m_output.add(record);
    }

private:
    LinkOutput &m_output;
    const bool m_checkUtf8;
    const TargetResolver &m_resolver;
    std::string m_validTarget, m_validText; // reused for finds that need mending
};

HtmlLinkOptions linkOptions(const ScanOptions &options)
{
    HtmlLinkOptions links;
    links.selection.AddTagList(options.tags);
    // Only the records that show them pay for the link text and the line numbers.
    links.linkText = options.format != OutputFormat::Lines;
    links.lineNumbers = options.format != OutputFormat::Lines;
    return links;
}

// The page's character set, from its first bytes (and the reply's header).
CharsetChoice pageCharset(const ScanOptions &options, std::string_view firstBytes,
                          const ScanOutcome &outcome)
{
    const std::string forced = CharsetFromLabel(options.charset).value_or(std::string());
    return DetectCharset(firstBytes, outcome.contentType.value_or(std::string()), forced);
}

// Scans the page whole in memory: `bytes`, from `outcome`.
void scanWholePage(const ScanOptions &options, std::string_view bytes, const ScanOutcome &outcome,
                   LinkOutput &output, QtScanParts *qt)
{
    // The page as UTF-8: its text when it is in another set and holds more
    // than ASCII (decoded whole, so that character references, which the
    // extractor decodes to UTF-8, are never decoded a second time); else its
    // own bytes, whose finds are made valid UTF-8 one by one.
    const CharsetChoice charset = pageCharset(options, bytes, outcome);
    std::string_view text = bytes.substr(charset.bomLength);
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
        resolver = RequireQt(qt).ResolverFor(options, outcome.address, text);

    ScanHtmlLinks(text, linkOptions(options), FindWriter(output, checkUtf8, resolver));
}

// True when the page can be scanned as it is read, a window at a time: a
// file (or standard input) whose finds need neither link texts nor the
// page's base. The character set is known only from the first bytes.
bool canStream(const ScanOptions &options)
{
    return options.source == PageSource::File && !options.absolute &&
           !linkOptions(options).linkText;
}

// Reads the file's page in pieces into the link scan, so that only a window
// of it is ever in memory: no mapping to fault in, no fresh memory to fill.
// A page in a set whose characters span several bytes (or none that markup
// is written in) is read whole and scanned as such. Returns the page's size.
std::size_t streamFile(const ScanOptions &options, const ScanOutcome &outcome, LinkOutput &output)
{
    PageFileReader reader(options.page);
    // The first bytes decide the set: the byte-order mark and the meta
    // prescan read no further.
    char headBuffer[kPrescanBytes + 3];
    const std::size_t headBytes = reader.Fill(headBuffer);
    const std::string_view head(headBuffer, headBytes);
    const CharsetChoice charset = pageCharset(options, head, outcome);
    std::size_t pageBytes = headBytes;

    if (!IsAsciiCompatible(charset.name) ||
        (charset.name != "UTF-8" && !DecodesByteByByte(charset.name))) {
        std::string page(head);
        std::vector<char> piece(HtmlLinkStream::kBufferSize);
        while (const std::size_t got = reader.Read(piece))
            page.append(piece.data(), got);
        scanWholePage(options, page, outcome, output, nullptr);
        return page.size();
    }

    const HtmlLinkOptions links = linkOptions(options);
    const TargetResolver noResolver;
    const bool utf8 = charset.name == "UTF-8";
    // A large UTF-8 file that can be read anywhere: its second half is
    // scanned on the other core at the same time.
    const std::optional<std::uint64_t> fileSize = utf8 ? reader.RegularFileSize() : std::nullopt;
    if (fileSize && !links.lineNumbers &&
        *fileSize >= ParallelScanTuning().minimumSize + charset.bomLength) {
        const std::uint64_t start = charset.bomLength;
        const HtmlPageReader readAt = [&reader, start](std::span<char> into, std::uint64_t offset) {
            return reader.ReadAt(into, start + offset);
        };
        return start + ScanHtmlLinksInParallel(readAt, *fileSize - start, links,
                                               FindWriter(output, true, noResolver))
                           .pageBytes;
    }

    HtmlLinkStream stream(links, FindWriter(output, utf8, noResolver));
    if (utf8) {
        // The bytes are scanned in the window they were read into; each
        // find is made valid UTF-8 on its own.
        stream.Feed(head.substr(charset.bomLength));
        for (;;) {
            const std::size_t got = reader.Read(stream.Space(HtmlLinkStream::kBufferSize / 2));
            if (got == 0)
                break;
            stream.Commit(got);
            pageBytes += got;
        }
        stream.Finish();
        return pageBytes;
    }
    // A set of one byte per character: a piece that holds more than ASCII
    // is decoded on its own, which is the same as decoding the whole page.
    std::vector<char> piece(HtmlLinkStream::kBufferSize);
    std::string decoded;
    for (std::string_view bytes = head.substr(charset.bomLength);;) {
        if (isAscii(bytes)) {
            stream.Feed(bytes);
        } else {
            decoded.clear();
            AppendDecodedUtf8(decoded, bytes, charset.name);
            stream.Feed(decoded);
        }
        const std::size_t got = reader.Read(piece);
        if (got == 0)
            break;
        pageBytes += got;
        bytes = std::string_view(piece.data(), got);
    }
    stream.Finish();
    return pageBytes;
}

} // namespace

HtmlModeResult RunHtmlMode(const ScanOptions &options, LinkOutput &output, ProgressLine &progress,
                           QtScanParts *qt)
{
    HtmlModeResult result;
    if (canStream(options)) {
        result.outcome.page = options.page;
        result.pageBytes = streamFile(options, result.outcome, output);
        return result;
    }
    const HtmlPage page = options.source == PageSource::File
                              ? LoadHtmlFile(options.page)
                              : RequireQt(qt).FetchHtmlPage(options, progress);
    result.outcome = page.outcome;
    if (!page.outcome.PageCame())
        return result;
    result.pageBytes = page.Bytes().size();
    // The page is whole in memory by now, and its scan takes less time than
    // the line would show for: no more progress from here on.
    progress.clear();
    scanWholePage(options, page.Bytes(), page.outcome, output, qt);
    return result;
}

} // namespace ardvane
