#pragma once
// Character set names as web pages and HTTP replies write them, turned into
// the one name each set has here. Browsers accept a fixed list of labels for
// each set ("latin1", "iso-8859-1", "cp1252" and a dozen more all mean
// windows-1252, which is also what a page in "ISO-8859-1" really holds); this
// is that list. A label is matched ASCII case-insensitively, after leading
// and trailing ASCII white space (tab, line feed, form feed, carriage return,
// space) is dropped; nothing else is forgiven.
//
// The names given back: "UTF-8", "UTF-16LE", "UTF-16BE", "IBM866",
// "ISO-8859-2" ... "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10",
// "ISO-8859-13" ... "ISO-8859-16", "KOI8-R", "KOI8-U", "macintosh",
// "windows-874", "windows-1250" ... "windows-1258", "GBK", "gb18030",
// "Big5", "EUC-JP", "ISO-2022-JP", "Shift_JIS", "EUC-KR", "x-user-defined"
// and "replacement" (the labels of sets that browsers refuse to decode, such
// as "iso-2022-kr": such a page reads as a single U+FFFD).

#include <optional>
#include <string>
#include <string_view>

namespace ardvane {

// The name of the character set that `label` stands for, or none when no
// set has that label (as for "utf-7", "" or "latin 1").
std::optional<std::string> CharsetFromLabel(std::string_view label);

// The character set named by the charset parameter of an HTTP Content-Type
// header value such as `text/html; Charset="ISO-8859-9"`, or none when the
// value has no charset parameter or names no known set. Parameter names
// match case-insensitively; a value may be quoted (backslash escapes the
// next character) or not (then it ends at ";" with trailing blanks
// dropped); of repeated charset parameters the first counts.
std::optional<std::string> CharsetFromContentType(std::string_view contentTypeHeader);

// Whether the bytes of a page in `charset` (a name CharsetFromLabel gives)
// mean ASCII characters wherever they are below 0x80, so that markup can be
// read in the bytes themselves. False for UTF-16LE, UTF-16BE, ISO-2022-JP
// (whose two-byte characters are written in ASCII bytes) and replacement;
// true for every other set, including the multi-byte ones whose trailing
// bytes can be ASCII letters but never "<", ">", "=", quotes or white space.
bool IsAsciiCompatible(std::string_view charset);

} // namespace ardvane
