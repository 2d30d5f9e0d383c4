#pragma once
// Which character set a page is in, decided as browsers decide it, first
// rule that gives an answer wins:
//
//   forced   the user named one (--charset): it wins over everything;
//   BOM      the page starts with a byte-order mark: EF BB BF is UTF-8,
//            FF FE is UTF-16LE, FE FF is UTF-16BE;
//   HTTP     the reply's Content-Type has a charset parameter naming a
//            known set (CharsetFromContentType);
//   meta     the first 1,024 bytes of the page declare one in a <meta>
//            element (PrescanMetaCharset);
//   default  windows-1252, what browsers assume for a page that says
//            nothing (in the absence of a locale to guess from).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ardvane {

enum class CharsetSource {
    Forced,
    ByteOrderMark,
    Http,
    Meta,
    Default,
};

struct CharsetChoice
{
    std::string name; // as CharsetFromLabel gives it
    CharsetSource source = CharsetSource::Default;
    // The length of the byte-order mark the page starts with (0, 2 or 3)
    // when it belongs to `name` and so is no part of the text: decode
    // page.substr(bomLength). A mark of another set than a forced one is
    // left in the text.
    std::size_t bomLength = 0;
};

// The page's character set by the rules above. `contentTypeHeader` is the
// reply's Content-Type value (empty when there is none, as for a file);
// `forcedName` is empty or a name CharsetFromLabel gave (check the user's
// label with it first and refuse an unknown one): any other forced name
// counts as not given.
CharsetChoice DetectCharset(std::string_view page, std::string_view contentTypeHeader,
                            std::string_view forcedName = {});

// The bytes the meta prescan reads: a declaration must end within them.
inline constexpr std::size_t kPrescanBytes = 1024;

// The character set that a <meta> element in the first kPrescanBytes of
// `page` declares, read the way browsers read it before they parse: in
// document order, skipping comments ("<!--" to the next "-->", which may
// share the opening dashes), "<!...>", "<?...>" and end tags, and stepping
// over the attributes of other tags (so that a quoted ">" or "<meta" in
// them is no markup). A <meta> element counts when it has
//   - a charset attribute naming a known set, or
//   - an http-equiv attribute "content-type" (any case) and a content
//     attribute whose "charset=" names one (quoted or not),
// the first of repeated attributes winning, in either order; the first such
// element decides. UTF-16LE and UTF-16BE give UTF-8 (a page that can say so
// in ASCII is not UTF-16), and x-user-defined gives windows-1252. None when
// no element counts, or when the bytes end inside the tag that would.
std::optional<std::string> PrescanMetaCharset(std::string_view page);

// A word for the source, for messages: "forced", "byte-order mark", "HTTP",
// "meta", "default".
const char *CharsetSourceName(CharsetSource source);

} // namespace ardvane
