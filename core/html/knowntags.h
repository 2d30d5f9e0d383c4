#pragma once
// The tags that the link scan tells apart from all others: those with rows
// in HtmlLinkTable(), base, and those whose start tag makes the tokenizer
// read the following text as raw text. Internal to the html library.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ardvane::html {

// How the tokenizer reads what follows a start tag.
enum class Content : std::uint8_t {
    Data,       // markup as usual
    RcData,     // text with character references up to the end tag (textarea, title)
    RawText,    // text up to the end tag (style, xmp, iframe, noembed, noframes, noscript)
    ScriptData, // text up to the end tag, with the script escapes (script)
    PlainText,  // text to the end of the page (plaintext)
};

// The most attributes of one tag that can be reported (video: src, poster).
constexpr std::size_t kMaxCandidates = 2;
// The row number of base's href, which is no row of the table.
constexpr std::uint8_t kBaseRow = 0xFF;

struct Candidate
{
    std::string_view attribute; // lower case
    std::uint8_t row;           // in HtmlLinkTable(), or kBaseRow
};

struct KnownTag
{
    std::string_view name; // lower case
    Content content;
    std::uint8_t candidateCount;
    Candidate candidates[kMaxCandidates];
};

// Indices of the tags that the scan itself looks for.
constexpr int kTagA = 0;
constexpr int kTagBase = 1;

// The known tags; index kTagA is "a", kTagBase is "base".
const KnownTag *KnownTags();
std::size_t KnownTagCount();

// The index of the known tag named by the bytes [name, name + length),
// compared without regard to ASCII case, or -1.
int FindKnownTag(const unsigned char *name, std::size_t length);

} // namespace ardvane::html
