#pragma once
// The link targets of an HTML page, found the way the HTML tokenizer reads
// the page: tags, attributes, comments and the raw text of script-like
// elements as a browser sees them, but no tree.
//
// The page is bytes in its own encoding, whole in memory (htmllinkstream.h
// takes one that comes in pieces). The tokenizer
// works on bytes: every byte that is special to HTML is ASCII, names are
// compared without regard to ASCII case, and bytes above 0x7F are ordinary
// characters. Targets and link texts are therefore the page's own bytes,
// except that character references are decoded to UTF-8 and NUL bytes of
// attribute values become U+FFFD (in UTF-8); turning the page's charset into
// UTF-8 is the caller's business.
//
// What is read as markup:
//   - start tags `<name attributes>`: names in any case; values in double
//     quotes, single quotes or none, with white space around "="; of
//     repeated attributes the first counts; character references decoded by
//     the attribute-value rules (see charrefs.h). A tag that the page's end
//     cuts off is dropped. End tags are read the same way (a quoted ">"
//     does not end them) and their attributes ignored.
//   - comments `<!-- ... -->` (also `<!-->`, `<!--->`, "--!>" as an end, an
//     unclosed one running to the end of the page), `<!DOCTYPE ...>`,
//     `<? ... >`, `</ 3>` and the like (bogus comments): skipped.
//   - after the start tag of script, style, xmp, iframe, noembed, noframes,
//     noscript (read as with scripting on), textarea or title: everything up
//     to the matching end tag is text, as is the rest of the page after
//     plaintext. Script text follows the script escapes ("<!--" and
//     "<script>" inside a script).
//   - template contents are read like the rest of the page.
// Not followed: foreign content (inside svg and math, style and script are
// ordinary elements and "<![CDATA[" opens a section; here they are raw text
// and a bogus comment) and anything else that needs the document tree.
//
// Time is linear in the page size for every input; memory beyond the page
// is the current find (its decoded target and link text) and a constant.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

// One row of the fixed table of (tag, attribute) pairs that can hold link
// targets.
struct HtmlLinkAttribute
{
    std::string_view tag;       // lower case, e.g. "img"
    std::string_view attribute; // lower case, e.g. "srcset"
    bool srcset;                // the value is a srcset: one target per image candidate
};

// The table: a href and area href first (the default), then the extras in
// tag order: link href, img src, img srcset, script src, iframe src, frame
// src, source src, source srcset, embed src, video src, video poster, audio
// src, track src, input src, input formaction, button formaction, form
// action, object data, blockquote cite, q cite, ins cite, del cite.
const std::vector<HtmlLinkAttribute> &HtmlLinkTable();

// Which rows of HtmlLinkTable() are reported.
class HtmlLinkSelection
{
public:
    // a href and area href.
    static HtmlLinkSelection Default();
    // No row at all.
    static HtmlLinkSelection None() { return HtmlLinkSelection(0); }
    // Every row of the table.
    static HtmlLinkSelection All();

    // Adds every row of tag `tag` (ASCII case ignored); returns false, and
    // changes nothing, when the table has no row for it.
    bool AddTag(std::string_view tag);
    // Adds the tags of a comma-separated list ("img,link"; blanks around the
    // names and empty items allowed). Returns the first name that the table
    // does not know, having added none of the list then, or an empty view
    // when all were added.
    std::string_view AddTagList(std::string_view list);

    // True when row `row` of the table is selected.
    bool Contains(std::size_t row) const { return row < 64 && (m_rows >> row) & 1; }
    std::uint64_t Rows() const { return m_rows; }

private:
    explicit HtmlLinkSelection(std::uint64_t rows) : m_rows(rows) {}
    std::uint64_t m_rows;
};

struct HtmlLinkOptions
{
    HtmlLinkSelection selection = HtmlLinkSelection::Default();
    // Also give each a-href find its link text (see HtmlLink::text). Costs a
    // second reading of the stretch between an anchor and its end.
    bool linkText = false;
    // Give each find its line number (HtmlLink::line). Counting lines reads
    // every byte up to the last find once more; a caller that prints no line
    // numbers leaves it off, and each find's line is then 0.
    bool lineNumbers = true;
};

// One find. The views are valid only during the handler's call.
struct HtmlLink
{
    // The target: the attribute value with character references decoded,
    // leading and trailing C0 controls and spaces removed and tabs and line
    // breaks inside removed (for a srcset: one of its URLs, cleaned alike).
    // May be empty (`<a href>`, `<a href="  ">`).
    std::string_view target;
    std::string_view tag;       // as in the table, e.g. "a"
    std::string_view attribute; // as in the table, e.g. "href"
    std::size_t row = 0;        // the row of HtmlLinkTable() it comes from
    std::size_t line = 0;       // 1-based line of the tag's "<" (LF, CR and CR LF end a
                                // line); 0 without HtmlLinkOptions::lineNumbers
    std::size_t offset = 0;     // byte offset of the tag's "<" in the page
    // With HtmlLinkOptions::linkText, for an a-href find: the text of the
    // page from the end of the start tag up to the next `</a>` end tag or
    // `<a>` start tag (or the page's end), with character references
    // decoded, NUL bytes dropped, ASCII white space runs collapsed to one
    // space and trimmed. The text of script, style, xmp, iframe, noembed,
    // noframes and noscript elements is not part of it; that of title and
    // textarea is. Otherwise empty (no value).
    std::optional<std::string_view> text;
};

using HtmlLinkHandler = std::function<void(const HtmlLink &)>;

struct HtmlScanSummary
{
    std::size_t links = 0; // the handler's calls
    // The href of the first `<base>` start tag that has one, cleaned like a
    // target; none when no base tag has an href. (A base inside template
    // contents counts too: there is no tree to leave it out of.)
    std::optional<std::string> baseHref;
};

// Reads `page` and calls `onLink` once per find, in the order of the finds'
// tags in the page (the finds of one tag in the order of its attributes, a
// srcset's in its own order). Lets an exception from `onLink` through,
// ending the scan.
HtmlScanSummary ScanHtmlLinks(std::string_view page, const HtmlLinkOptions &options,
                              const HtmlLinkHandler &onLink);

// The href of the first `<base>` start tag that has one, as in
// HtmlScanSummary; stops reading there. For a caller that wants to resolve
// targets while they stream in.
std::optional<std::string> FirstHtmlBaseHref(std::string_view page);

} // namespace ardvane
