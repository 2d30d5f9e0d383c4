// The table of (tag, attribute) pairs, the selection of its rows, and the
// known tags derived from it.

#include "core/html/htmllinks.h"
#include "core/html/knowntags.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ardvane {

namespace {

// Only `a` is folded, so `lowerCase` must already be lower case: an upper-case letter in it could
// never match.
bool equalsNoCase(std::string_view a, std::string_view lowerCase)
{
    if (a.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// Gives a tag's table rows as a bit set, bit n for row n. A tag may own several rows: "IMG"
// matches rows 3 and 4 and gives 0b11000. An unknown or empty name gives 0, which the callers take
// as "no such tag". The shift holds only while the table has at most 64 rows.
std::uint64_t rowsOfTag(std::string_view tag)
{
    std::uint64_t rows = 0;
    const std::vector<HtmlLinkAttribute> &table = HtmlLinkTable();
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (equalsNoCase(tag, table[row].tag))
            rows |= std::uint64_t{1} << row;
    }
    return rows;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

const std::vector<HtmlLinkAttribute> &HtmlLinkTable()
{
    // A row's position is its identity: it is the bit in a selection and the row number in the
    // known tags. Inserting or reordering rows changes what those numbers mean, and Default()
    // relies on the first two staying in place.
    static const std::vector<HtmlLinkAttribute> table = {
        {"a", "href", false},       {"area", "href", false},        {"link", "href", false},
        {"img", "src", false},      {"img", "srcset", true},        {"script", "src", false},
        {"iframe", "src", false},   {"frame", "src", false},        {"source", "src", false},
        {"source", "srcset", true}, {"embed", "src", false},        {"video", "src", false},
        {"video", "poster", false}, {"audio", "src", false},        {"track", "src", false},
        {"input", "src", false},    {"input", "formaction", false}, {"button", "formaction", false},
        {"form", "action", false},  {"object", "data", false},      {"blockquote", "cite", false},
        {"q", "cite", false},       {"ins", "cite", false},         {"del", "cite", false},
    };
    return table;
}

HtmlLinkSelection HtmlLinkSelection::Default()
{
    // Bits 0 and 1: the href rows of a and area.
    return HtmlLinkSelection(0b11);
}

HtmlLinkSelection HtmlLinkSelection::All()
{
    // One bit for each row: 24 rows give 0xFFFFFF. With 64 rows the shift itself would be
    // undefined, so the table must stay below that.
    return HtmlLinkSelection((std::uint64_t{1} << HtmlLinkTable().size()) - 1);
}

bool HtmlLinkSelection::AddTag(std::string_view tag)
{
    const std::uint64_t rows = rowsOfTag(tag);
    m_rows |= rows;
    return rows != 0;
}

// Adds either the whole list or nothing. The bits gather in a local and reach m_rows only once
// every name is known, so "img, foo" returns "foo" and leaves img unselected. An empty result
// means success. The returned name is a view into `list`, trimmed but in its original case.
std::string_view HtmlLinkSelection::AddTagList(std::string_view list)
{
    std::uint64_t rows = 0;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!name.empty() && isBlank(name.front()))
            name.remove_prefix(1);
        while (!name.empty() && isBlank(name.back()))
            name.remove_suffix(1);
        // Empty entries are skipped, as in "a,,img" or after a trailing comma. Returning such a
        // name would read as success and drop the rest of the list.
        if (name.empty())
            continue;
        const std::uint64_t tagRows = rowsOfTag(name);
        if (tagRows == 0)
            return name;
        rows |= tagRows;
    }
    m_rows |= rows;
    return {};
}

namespace html {

namespace {

struct KnownTagList
{
    std::array<KnownTag, 32> tags{};
    std::size_t count = 0;

    void add(std::string_view name, Content content)
    {
        // A full array makes at() throw std::out_of_range instead of writing past the end. The
        // name is kept as a view, so its characters must outlive the list; here they are literals
        // or belong to the static table.
        KnownTag &tag = tags.at(count++);
        tag.name = name;
        tag.content = content;
        tag.candidateCount = 0;
    }

    KnownTag *find(std::string_view name)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (tags[i].name == name)
                return &tags[i];
        }
        return nullptr;
    }
};

// Order matters here. "a" and "base" come first to get the indices kTagA and kTagBase. The tags
// with special content come before the table's rows, so that script and iframe are found there and
// gain their src while keeping their content mode, instead of being added as Data.
KnownTagList makeKnownTags()
{
    KnownTagList list;
    list.add("a", Content::Data);
    list.add("base", Content::Data);
    list.tags[kTagBase].candidates[0] = {"href", kBaseRow};
    list.tags[kTagBase].candidateCount = 1;
    // The start tags after which a browser's tree builder switches the
    // tokenizer away from markup.
    list.add("script", Content::ScriptData);
    for (const char *name : {"style", "xmp", "iframe", "noembed", "noframes", "noscript"})
        list.add(name, Content::RawText);
    list.add("textarea", Content::RcData);
    list.add("title", Content::RcData);
    list.add("plaintext", Content::PlainText);
    const std::vector<HtmlLinkAttribute> &table = HtmlLinkTable();
    for (std::size_t row = 0; row < table.size(); ++row) {
        KnownTag *tag = list.find(table[row].tag);
        if (tag == nullptr) {
            list.add(table[row].tag, Content::Data);
            tag = &list.tags[list.count - 1];
        }
        // Checked before the write below, which would otherwise run past `candidates`. A third row
        // for video, say, throws when the list is first built.
        if (tag->candidateCount == kMaxCandidates)
            throw std::logic_error("a tag with more link attributes than kMaxCandidates");
        tag->candidates[tag->candidateCount++] = {table[row].attribute,
                                                  static_cast<std::uint8_t>(row)};
    }
    return list;
}

// Built on first use and constant from then on; the language makes that initialization safe when
// several threads arrive at once.
const KnownTagList &knownTags()
{
    static const KnownTagList list = makeKnownTags();
    return list;
}

} // namespace

const KnownTag *KnownTags()
{
    return knownTags().tags.data();
}

std::size_t KnownTagCount()
{
    return knownTags().count;
}

int FindKnownTag(const unsigned char *name, std::size_t length)
{
    // Candidates by their first letter, so that most names are told apart
    // by one table look-up and a length comparison or two.
    struct Index
    {
        // Indices into the known tags, filled from the front, with -1 for a free slot. A seventh
        // tag with the same first letter makes slot.at() throw while the index is built.
        std::array<std::array<std::int8_t, 6>, 26> byLetter;
        std::size_t longest = 0;
    };
    static const Index index = [] {
        Index built{};
        for (auto &slot : built.byLetter)
            slot.fill(-1);
        const KnownTagList &list = knownTags();
        for (std::size_t i = 0; i < list.count; ++i) {
            auto &slot = built.byLetter[static_cast<std::size_t>(list.tags[i].name[0] - 'a')];
            std::size_t k = 0;
            while (slot.at(k) >= 0)
                ++k;
            slot[k] = static_cast<std::int8_t>(i);
            built.longest = std::max(built.longest, list.tags[i].name.size());
        }
        return built;
    }();
    // Must come before name[0] is read, as an empty name has no first byte. It also turns away
    // names longer than the longest known one, "blockquote" with 10 letters.
    if (length == 0 || length > index.longest)
        return -1;
    unsigned first = name[0];
    if (first >= 'A' && first <= 'Z')
        first += 'a' - 'A';
    if (first < 'a' || first > 'z')
        return -1;
    const unsigned letter = first - 'a';
    const KnownTag *tags = knownTags().tags.data();
    for (const std::int8_t i : index.byLetter[letter]) {
        // Slots have no gaps, so the first free one ends the letter's tags.
        if (i < 0)
            return -1;
        const std::string_view known = tags[i].name;
        if (known.size() != length)
            continue;
        // The first letter already matched through the slot. For "IMG", iframe is passed over by
        // its length, then 'M' and 'G' with 0x20 set equal "mg".
        std::size_t k = 1;
        // Known names are lower-case letters only, so OR 0x20 matches
        // exactly the two cases of each letter.
        while (k < length && (name[k] | 0x20u) == static_cast<unsigned char>(known[k]))
            ++k;
        if (k == length)
            return i;
    }
    return -1;
}

} // namespace html

} // namespace ardvane
