/*
 * Chooses a page's character set from the first of these that gives one: a forced name, a
 * byte-order mark, the HTTP header, a <meta> element near the start, and last windows-1252. The
 * <meta> step walks the raw bytes with one position, which the prescan shares by reference with
 * the reader of a tag's attributes, so that a ">" or "<meta" inside a quoted value is passed over.
 * A tag read to its end leaves the position on its ">", and the prescan's loop steps past it.
 * Bytes that end inside a tag or comment end the prescan without an answer.
 */
#include "core/encoding/sniff.h"

#include "core/encoding/asciitext.h"
#include "core/encoding/charset.h"

#include <vector>

namespace ardvane {

namespace {

using encoding::AsciiLower;
using encoding::IsAsciiWhitespace;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `lower` must already be lowercase, as only `text` is folded, and `at` must not exceed the size
// of `text`, or the subtraction wraps round.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lower)
{
    if (text.size() - at < lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (AsciiLower(text[at + i]) != lower[i])
            return false;
    }
    return true;
}

// An attribute without a value and one with an empty value look alike here.
struct Attribute
{
    std::string name;  // lowercased
    std::string value; // lowercased
};

enum class AttributeRead {
    Found,
    NoneLeft,  // the tag ends here (at its ">")
    OutOfBytes // the bytes end inside the tag
};

// The prescan's reading of one tag's attributes: names and values are
// lowercased as they are read; a value is quoted, or unquoted up to white
// space or ">".
class TagReader
{
public:
    // Keeps a reference to the caller's position, so the caller goes on from where the last read
    // stopped.
    TagReader(std::string_view bytes, std::size_t &at) : m_bytes(bytes), m_at(at) {}

    // Each call reads one attribute and leaves the position where the next call can start. From
    // `a=b c>` three calls give a with "b", c with an empty value, then NoneLeft with the position
    // on ">".
    AttributeRead next(Attribute &attribute)
    {
        attribute = Attribute{};
        while (more() && (IsAsciiWhitespace(peek()) || peek() == '/'))
            ++m_at;
        if (!more())
            return AttributeRead::OutOfBytes;
        if (peek() == '>')
            return AttributeRead::NoneLeft;
        // The name: up to "=" (not as its first byte), white space, "/" or ">".
        for (;;) {
            if (!more())
                return AttributeRead::OutOfBytes;
            const char c = peek();
            // A first "=" falls through and joins the name: `=x=1` is the name "=x" with the value
            // "1".
            if (c == '=' && !attribute.name.empty()) {
                ++m_at;
                return readValue(attribute);
            }
            if (IsAsciiWhitespace(c))
                break;
            // The byte is left unread: the next call skips a "/" or reports the end of the tag at
            // ">".
            if (c == '/' || c == '>')
                return AttributeRead::Found;
            attribute.name += AsciiLower(c);
            ++m_at;
        }
        while (more() && IsAsciiWhitespace(peek()))
            ++m_at;
        if (!more())
            return AttributeRead::OutOfBytes;
        // The byte after the white space already belongs to what follows, so it stays unread: `a
        // b=c` gives a, then b with "c".
        if (peek() != '=')
            return AttributeRead::Found; // a name without a value
        ++m_at;
        return readValue(attribute);
    }

private:
    AttributeRead readValue(Attribute &attribute)
    {
        while (more() && IsAsciiWhitespace(peek()))
            ++m_at;
        if (!more())
            return AttributeRead::OutOfBytes;
        const char first = peek();
        if (first == '"' || first == '\'') {
            ++m_at;
            for (;;) {
                if (!more())
                    return AttributeRead::OutOfBytes;
                const char c = peek();
                // Stepping before the test takes the closing quote too; left there, it would start
                // the next attribute's name.
                ++m_at;
                if (c == first)
                    return AttributeRead::Found;
                attribute.value += AsciiLower(c);
            }
        }
        if (first == '>')
            return AttributeRead::Found; // "name=>": an empty value
        // A "/" does not end an unquoted value: `a=b/>` gives "b/".
        for (;;) {
            if (!more())
                return AttributeRead::OutOfBytes;
            const char c = peek();
            if (IsAsciiWhitespace(c) || c == '>')
                return AttributeRead::Found;
            attribute.value += AsciiLower(c);
            ++m_at;
        }
    }

    bool more() const { return m_at < m_bytes.size(); }
    char peek() const { return m_bytes[m_at]; }

    std::string_view m_bytes;
    std::size_t &m_at;
};

// The set a content attribute's "charset=" names ("text/html; charset=x",
// the value already lowercased), or none.
std::optional<std::string> charsetFromContent(std::string_view content)
{
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = content.find("charset", at);
        if (found == std::string_view::npos)
            return std::nullopt;
        at = found + 7;
        while (at < content.size() && IsAsciiWhitespace(content[at]))
            ++at;
        if (at >= content.size())
            return std::nullopt;
        // In "charset charset=x" the first find leaves `at` on the second "c", which is no "=", so
        // the search resumes there and reads "x".
        if (content[at] != '=')
            continue; // look for a later "charset" from here
        ++at;
        while (at < content.size() && IsAsciiWhitespace(content[at]))
            ++at;
        if (at >= content.size())
            return std::nullopt;
        const char first = content[at];
        if (first == '"' || first == '\'') {
            // A quote that is never closed gives no set, even if a known label follows it.
            const std::size_t close = content.find(first, at + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            return CharsetFromLabel(content.substr(at + 1, close - at - 1));
        }
        std::size_t end = at;
        while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != ';')
            ++end;
        return CharsetFromLabel(content.substr(at, end - at));
    }
}

enum class MetaResult {
    Charset,   // `charset` holds the declared set
    Nothing,   // this element declares nothing usable
    OutOfBytes // the bytes end inside it
};

// The attributes of a <meta> element from just past "<meta" and the byte
// after it; `at` ends on its ">" (or where the bytes end).
MetaResult readMeta(std::string_view bytes, std::size_t &at, std::string &charset)
{
    // Of repeated attributes the first counts, even when its value was of no use.
    std::vector<std::string> seen;
    bool gotPragma = false;
    // Yes means the set came from `content` and counts only beside http-equiv="content-type"; No
    // means it came from `charset`, which stands alone. The test waits until the whole tag is
    // read, so the attributes may come in either order.
    enum class NeedPragma { Unknown, Yes, No } needPragma = NeedPragma::Unknown;
    std::optional<std::string> declared;
    TagReader reader(bytes, at);
    Attribute attribute;
    for (;;) {
        const AttributeRead read = reader.next(attribute);
        if (read == AttributeRead::OutOfBytes)
            return MetaResult::OutOfBytes;
        if (read == AttributeRead::NoneLeft)
            break;
        bool repeated = false;
        for (const std::string &name : seen)
            repeated = repeated || name == attribute.name;
        if (repeated)
            continue;
        seen.push_back(attribute.name);
        if (attribute.name == "http-equiv") {
            if (attribute.value == "content-type")
                gotPragma = true;
        } else if (attribute.name == "content") {
            if (!declared) {
                declared = charsetFromContent(attribute.value);
                if (declared)
                    needPragma = NeedPragma::Yes;
            }
        } else if (attribute.name == "charset") {
            // Replaces what `content` gave, even with none: after a usable `content`, an unknown
            // label here makes the whole element declare nothing.
            declared = CharsetFromLabel(attribute.value);
            needPragma = NeedPragma::No;
        }
    }
    if (needPragma == NeedPragma::Unknown || (needPragma == NeedPragma::Yes && !gotPragma) ||
        !declared)
        return MetaResult::Nothing;
    // The tag was read as single ASCII bytes, which UTF-16 text would not yield, so a UTF-16 claim
    // is taken as UTF-8.
    if (*declared == "UTF-16LE" || *declared == "UTF-16BE")
        charset = "UTF-8";
    else if (*declared == "x-user-defined")
        charset = "windows-1252";
    else
        charset = *declared;
    return MetaResult::Charset;
}

} // namespace

std::optional<std::string> PrescanMetaCharset(std::string_view page)
{
    const std::string_view bytes = page.substr(0, kPrescanBytes);
    std::size_t at = 0;
    for (; at < bytes.size(); ++at) {
        if (bytes[at] != '<')
            continue;
        if (bytes.compare(at, 4, "<!--") == 0) {
            // To the ">" of the first "-->", whose dashes may be the opening ones.
            const std::size_t close = bytes.find("-->", at + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            // On the ">" of "-->", which the loop then steps over. In `<!-->` the search from at +
            // 2 finds the closing "-->" in the opening's own dashes.
            at = close + 2;
            continue;
        }
        // The byte after the name keeps `<metadata` out; the size is tested before that byte is
        // read.
        if (startsWithIgnoringCase(bytes, at, "<meta") && bytes.size() - at > 5 &&
            (IsAsciiWhitespace(bytes[at + 5]) || bytes[at + 5] == '/')) {
            at += 6;
            std::string charset;
            switch (readMeta(bytes, at, charset)) {
            case MetaResult::Charset:
                return charset;
            case MetaResult::OutOfBytes:
                return std::nullopt;
            case MetaResult::Nothing:
                // Goes on with the outer loop from this element's ">", so a later <meta> can still
                // declare the set.
                continue;
            }
        }
        // End tags have their attributes read as well, so a ">" in a quoted value does not end
        // them early.
        const bool endTag = at + 1 < bytes.size() && bytes[at + 1] == '/';
        const std::size_t letter = at + (endTag ? 2 : 1);
        if (letter < bytes.size() && isAsciiLetter(bytes[letter])) {
            // Another tag: past its name, then over its attributes.
            at = letter;
            while (at < bytes.size() && !IsAsciiWhitespace(bytes[at]) && bytes[at] != '>')
                ++at;
            TagReader reader(bytes, at);
            Attribute attribute;
            AttributeRead read;
            while ((read = reader.next(attribute)) == AttributeRead::Found) {
            }
            if (read == AttributeRead::OutOfBytes)
                return std::nullopt;
            continue;
        }
        // Markup such as `<!doctype`, `<?` or `</3` runs to the next ">", with quotes ignored. A
        // "<" before anything else is plain text, and the loop moves on one byte.
        if (at + 1 < bytes.size() &&
            (bytes[at + 1] == '!' || bytes[at + 1] == '/' || bytes[at + 1] == '?')) {
            const std::size_t close = bytes.find('>', at + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            at = close;
        }
    }
    return std::nullopt;
}

CharsetChoice DetectCharset(std::string_view page, std::string_view contentTypeHeader,
                            std::string_view forcedName)
{
    // Looked for before the forced name is weighed, since a forced choice may need the mark's
    // length too.
    std::size_t bomLength = 0;
    const char *bomCharset = nullptr;
    if (page.substr(0, 3) == "\xEF\xBB\xBF") {
        bomLength = 3;
        bomCharset = "UTF-8";
    } else if (page.substr(0, 2) == "\xFF\xFE") {
        bomLength = 2;
        bomCharset = "UTF-16LE";
    } else if (page.substr(0, 2) == "\xFE\xFF") {
        bomLength = 2;
        bomCharset = "UTF-16BE";
    }

    // Counts only when spelled exactly as CharsetFromLabel gives it back: "latin1" becomes
    // "windows-1252", differs from what was passed, and detection goes on as if nothing were
    // forced.
    if (!forcedName.empty()) {
        if (const std::optional<std::string> forced = CharsetFromLabel(forcedName);
            forced && *forced == forcedName) {
            // The mark is skipped only if it belongs to the forced set. A page starting with the
            // UTF-8 mark but forced to windows-1252 gets length 0, so those three bytes are
            // decoded as text.
            return {*forced, CharsetSource::Forced,
                    bomCharset != nullptr && *forced == bomCharset ? bomLength : 0};
        }
    }
    if (bomCharset != nullptr)
        return {bomCharset, CharsetSource::ByteOrderMark, bomLength};
    // A header that names no known set falls through to the page's own <meta>.
    if (std::optional<std::string> http = CharsetFromContentType(contentTypeHeader))
        return {std::move(*http), CharsetSource::Http, 0};
    if (std::optional<std::string> meta = PrescanMetaCharset(page))
        return {std::move(*meta), CharsetSource::Meta, 0};
    return {"windows-1252", CharsetSource::Default, 0};
}

const char *CharsetSourceName(CharsetSource source)
{
    switch (source) {
    case CharsetSource::Forced:
        return "forced";
    case CharsetSource::ByteOrderMark:
        return "byte-order mark";
    case CharsetSource::Http:
        return "HTTP";
    case CharsetSource::Meta:
        return "meta";
    case CharsetSource::Default:
        break;
    }
    // Also reached by a value outside the enumerators, so the result is never null.
    return "default";
}

} // namespace ardvane
