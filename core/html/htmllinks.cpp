#include "core/html/htmllinks.h"

#include "core/html/bytescan.h"
#include "core/html/charrefs.h"
#include "core/html/knowntags.h"
#include "core/html/linktarget.h"
#include "core/html/streamscanner.h"
#include "core/html/tokenizer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ardvane {

namespace {

using html::CapturedValue;
using html::KnownTag;
using html::StartTag;
using html::TextKind;
using html::Tokenizer;

// Which candidates of each known tag to capture: the selected rows, plus
// base's href when `withBase`.
std::vector<std::uint8_t> captureMasks(const HtmlLinkSelection &selection, bool withBase)
{
    std::vector<std::uint8_t> masks(html::KnownTagCount(), 0);
    const KnownTag *tags = html::KnownTags();
    for (std::size_t t = 0; t < masks.size(); ++t) {
        for (std::size_t k = 0; k < tags[t].candidateCount; ++k) {
            const std::uint8_t row = tags[t].candidates[k].row;
            if (row == html::kBaseRow ? withBase : selection.Contains(row))
                masks[t] = static_cast<std::uint8_t>(masks[t] | (1u << k));
        }
    }
    return masks;
}

// An attribute value as the tokenizer makes it: character references
// decoded, NUL as U+FFFD. A view of the page when it holds neither, else of
// `scratch`.
std::string_view attributeValue(std::string_view page, const CapturedValue &value,
                                std::string &scratch)
{
    const std::string_view raw = page.substr(value.begin, value.end - value.begin);
    bool plain = true;
    if (raw.size() <= 64) { // most values: one short loop beats two calls
        for (const char c : raw)
            plain = plain && c != '&' && c != '\0';
    } else {
        plain = std::memchr(raw.data(), '&', raw.size()) == nullptr &&
                std::memchr(raw.data(), '\0', raw.size()) == nullptr;
    }
    if (plain)
        return raw;
    scratch.clear();
    AppendDecoded(raw, ReferencePlace::Attribute, false, scratch);
    return scratch;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Collapses each run of ASCII white space to one space and trims both ends.
void collapseWhiteSpace(std::string &text)
{
    std::size_t out = 0;
    bool pendingSpace = false;
    for (const char c : text) {
        if (isAsciiSpace(c)) {
            pendingSpace = out > 0;
            continue;
        }
        if (pendingSpace)
            text[out++] = ' ';
        pendingSpace = false;
        text[out++] = c;
    }
    text.resize(out);
}

// Collects the link text that follows an anchor's start tag: the text up
// to the next a start or end tag.
class LinkTextSink
{
public:
    static constexpr bool kText = true;

    LinkTextSink(std::string_view page, std::string &text) : m_page(page), m_text(text) {}

    bool startTag(const StartTag &tag) { return tag.tag != html::kTagA; }
    bool endTag(int tag, std::size_t) { return tag != html::kTagA; }

    void text(std::size_t begin, std::size_t end, TextKind kind)
    {
        const std::string_view piece = m_page.substr(begin, end - begin);
        switch (kind) {
        case TextKind::Data:
            AppendDecoded(piece, ReferencePlace::Text, true, m_text);
            break;
        case TextKind::RcData:
            AppendDecoded(piece, ReferencePlace::Text, false, m_text);
            break;
        case TextKind::PlainText:
            for (const char c : piece) {
                if (c == '\0')
                    m_text += "\xEF\xBF\xBD";
                else
                    m_text += c;
            }
            break;
        }
    }

private:
    std::string_view m_page;
    std::string &m_text;
};

// The scan proper: reports the finds of each known start tag. It reads a
// window of the page: the whole page, or the stream's buffer, whose first
// byte is byte `base` of the page.
class LinkSink
{
public:
    static constexpr bool kText = false;

    LinkSink(std::string_view page, const HtmlLinkOptions &options, const HtmlLinkHandler &onLink,
             HtmlScanSummary &summary)
        : m_page(page), m_options(options), m_onLink(onLink), m_summary(summary),
          m_table(HtmlLinkTable().data()), m_tags(html::KnownTags()),
          m_textMasks(html::KnownTagCount(), 0)
    {}

    bool startTag(const StartTag &tag)
    {
        const KnownTag &known = m_tags[tag.tag];
        for (std::size_t v = 0; v < tag.count; ++v) {
            const CapturedValue &captured = tag.values[v];
            const html::Candidate &candidate = known.candidates[captured.candidate];
            const std::string_view value = attributeValue(m_page, captured, m_decoded);
            if (candidate.row == html::kBaseRow) {
                if (!m_summary.baseHref)
                    m_summary.baseHref = std::string(CleanLinkTarget(value, m_cleaned));
                continue;
            }
            HtmlLink link;
            link.tag = known.name;
            link.attribute = candidate.attribute;
            link.row = candidate.row;
            link.offset = m_base + tag.lt;
            if (m_options.lineNumbers)
                link.line = lineOf(tag.lt);
            if (m_options.linkText && tag.tag == html::kTagA) {
                m_text.clear();
                LinkTextSink textSink(m_page, m_text);
                Tokenizer<LinkTextSink>(m_page, textSink, m_textMasks.data()).Run(tag.end);
                collapseWhiteSpace(m_text);
                link.text = m_text;
            }
            if (m_table[candidate.row].srcset) {
                std::string_view url;
                for (std::size_t position = 0; NextSrcsetUrl(value, position, url);) {
                    link.target = CleanLinkTarget(url, m_cleaned);
                    report(link);
                }
            } else {
                link.target = CleanLinkTarget(value, m_cleaned);
                report(link);
            }
        }
        return true;
    }

    bool endTag(int, std::size_t) { return true; }
    void text(std::size_t, std::size_t, TextKind) {}

    // The window the tokenizer reads next: the one before, perhaps longer.
    void setWindow(std::string_view window) { m_page = window; }

    // The window's first `count` bytes are about to go. Byte `count` must be
    // in the window (a CR right before it is a line break only without an LF).
    void drop(std::size_t count)
    {
        if (m_options.lineNumbers) {
            if (m_lineCountedTo < count)
                lineOf(count);
            m_lineCountedTo -= count;
        }
        m_base += count;
    }

private:
    void report(const HtmlLink &link)
    {
        ++m_summary.links;
        m_onLink(link);
    }

    // Lines are counted from the previous find on, so the whole scan reads
    // each byte for them at most once.
    std::size_t lineOf(std::size_t offset)
    {
        m_line += html::CountLineBreaks(reinterpret_cast<const unsigned char *>(m_page.data()),
                                        m_page.size(), m_lineCountedTo, offset);
        m_lineCountedTo = offset;
        return m_line;
    }

    std::string_view m_page;
    const HtmlLinkOptions &m_options;
    const HtmlLinkHandler &m_onLink;
    HtmlScanSummary &m_summary;
    const HtmlLinkAttribute *m_table;
    const KnownTag *m_tags;
    std::vector<std::uint8_t> m_textMasks; // the link text needs no attribute
    std::string m_decoded;
    std::string m_cleaned;
    std::string m_text;
    std::size_t m_line = 1;
    std::size_t m_lineCountedTo = 0; // in the window
    std::size_t m_base = 0;
};

// Stops at the first base start tag with an href.
class BaseSink
{
public:
    static constexpr bool kText = false;

    explicit BaseSink(std::string_view page) : m_page(page) {}

    bool startTag(const StartTag &tag)
    {
        if (tag.tag != html::kTagBase || tag.count == 0)
            return true;
        std::string decoded;
        std::string cleaned;
        baseHref =
            std::string(CleanLinkTarget(attributeValue(m_page, tag.values[0], decoded), cleaned));
        return false;
    }
    bool endTag(int, std::size_t) { return true; }
    void text(std::size_t, std::size_t, TextKind) {}

    std::optional<std::string> baseHref;

private:
    std::string_view m_page;
};

class LinkStreamScanner final : public html::StreamScanner
{
public:
    LinkStreamScanner(const HtmlLinkOptions &options, const HtmlLinkHandler &onLink,
                      HtmlScanSummary &summary)
        : m_options(options), m_masks(captureMasks(options.selection, true)),
          m_sink({}, m_options, onLink, summary), m_tokenizer({}, m_sink, m_masks.data())
    {}

    std::size_t Run(std::string_view window, std::size_t from, bool final) override
    {
        m_sink.setWindow(window);
        m_tokenizer.SetWindow(window, final);
        if (m_tokenizer.Run(from) == html::RunEnd::WindowEnd)
            return m_tokenizer.Resume();
        return window.size();
    }

    void Drop(std::size_t count) override { m_sink.drop(count); }

    bool InDataState() const override { return m_tokenizer.InDataState(); }

private:
    const HtmlLinkOptions m_options;
    const std::vector<std::uint8_t> m_masks;
    LinkSink m_sink;
    Tokenizer<LinkSink> m_tokenizer;
};

} // namespace

std::unique_ptr<html::StreamScanner> html::StreamScanner::Make(const HtmlLinkOptions &options,
                                                               const HtmlLinkHandler &onLink,
                                                               HtmlScanSummary &summary)
{
    return std::make_unique<LinkStreamScanner>(options, onLink, summary);
}

HtmlScanSummary ScanHtmlLinks(std::string_view page, const HtmlLinkOptions &options,
                              const HtmlLinkHandler &onLink)
{
    HtmlScanSummary summary;
    const std::vector<std::uint8_t> masks = captureMasks(options.selection, true);
    LinkSink sink(page, options, onLink, summary);
    Tokenizer<LinkSink>(page, sink, masks.data()).Run(0);
    return summary;
}

std::optional<std::string> FirstHtmlBaseHref(std::string_view page)
{
    const std::vector<std::uint8_t> masks = captureMasks(HtmlLinkSelection::None(), true);
    BaseSink sink(page);
    Tokenizer<BaseSink>(page, sink, masks.data()).Run(0);
    return sink.baseHref;
}

} // namespace ardvane
