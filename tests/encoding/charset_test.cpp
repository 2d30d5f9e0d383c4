// Labels and Content-Type values to the character set they name.

#include "core/encoding/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ardvane::CharsetFromContentType;
using ardvane::CharsetFromLabel;
using ardvane::IsAsciiCompatible;

// Checks that labels and Content-Type headers resolve to the name of the character set they stand
// for, and which sets keep markup in ASCII bytes. Tables pair an input with the expected name, and
// a loop runs the rows and prints the input on a mismatch. A header's charset value goes by the
// same labels, so ISO-8859-9 gives windows-1254 in both tables. Input that names no set must give
// std::nullopt, not an empty string.
struct LabelRow
{
    const char *label;
    std::optional<std::string> charset;
};

TEST(CharsetFromLabelTest, NamesTheSetOfEachLabel)
{
    // Several labels may share a set, and a label may name another set than its own text: latin1
    // and ascii both give windows-1252. White space is dropped only at the ends, so "latin 1"
    // fails, and the whole label must match, so "utf" and "utf-8x" fail too.
    const LabelRow rows[] = {
        // The sets' own names, and the labels pages use most.
        {"utf-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"latin1", "windows-1252"},
        {"iso-8859-1", "windows-1252"},
        {"ISO_8859-1:1987", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"windows-1252", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"latin5", "windows-1254"},
        {"windows-1254", "windows-1254"},
        {"iso-8859-11", "windows-874"},
        {"tis-620", "windows-874"},
        {"cp1250", "windows-1250"},
        {"x-cp1251", "windows-1251"},
        {"windows-1258", "windows-1258"},
        {"iso-8859-2", "ISO-8859-2"},
        {"latin2", "ISO-8859-2"},
        {"cyrillic", "ISO-8859-5"},
        {"iso-8859-6-i", "ISO-8859-6"},
        {"greek", "ISO-8859-7"},
        {"visual", "ISO-8859-8"},
        {"logical", "ISO-8859-8-I"},
        {"latin6", "ISO-8859-10"},
        {"iso885913", "ISO-8859-13"},
        {"iso8859-14", "ISO-8859-14"},
        {"l9", "ISO-8859-15"},
        {"iso-8859-16", "ISO-8859-16"},
        {"koi8", "KOI8-R"},
        {"koi8-ru", "KOI8-U"},
        {"mac", "macintosh"},
        {"866", "IBM866"},
        {"gb2312", "GBK"},
        {"x-gbk", "GBK"},
        {"gb18030", "gb18030"},
        {"big5-hkscs", "Big5"},
        {"x-euc-jp", "EUC-JP"},
        {"csiso2022jp", "ISO-2022-JP"},
        {"shift_jis", "Shift_JIS"},
        {"sjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"windows-949", "EUC-KR"},
        {"utf-16", "UTF-16LE"},
        {"unicode", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"},
        {"iso-2022-kr", "replacement"},
        {"hz-gb-2312", "replacement"},
        {"x-user-defined", "x-user-defined"},
        // Any ASCII case, white space around it.
        {"UTF-8", "UTF-8"},
        {"Shift_JIS", "Shift_JIS"},
        {"LATIN1", "windows-1252"},
        {"  utf-8\t", "UTF-8"},
        {"\n\f\rIso-8859-9 ", "windows-1254"},
        // Not a label.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"utf-7", std::nullopt},
        {"latin 1", std::nullopt},
        {"utf-8x", std::nullopt},
        {"utf", std::nullopt},
        {"iso-8859-1\v", std::nullopt}, // vertical tab is no ASCII white space
        {"\xC2\xA0utf-8", std::nullopt},
        {"cseucpkdfmtjapanesee", std::nullopt}, // one byte over the longest label
        {"x-mac-cyrillic", std::nullopt},       // a set this program does not decode
    };
    for (const LabelRow &row : rows)
        EXPECT_EQ(CharsetFromLabel(row.label), row.charset) << "label \"" << row.label << "\"";
    // The NUL is the sixth byte, inside the view, and must count as part of the label. A table row
    // can't say this: its const char * would end at the NUL and leave the valid label "utf-8".
    EXPECT_EQ(CharsetFromLabel(std::string_view("utf-8\0", 6)), std::nullopt);
    // At 19 bytes this is the longest label, the other side of the limit from the 20-byte row
    // above, so a length check that is off by one fails here.
    EXPECT_EQ(CharsetFromLabel("cseucpkdfmtjapanese"), "EUC-JP");
}

TEST(CharsetFromLabelTest, EachNameIsALabelOfItsOwnSet)
{
    // A name given back as a label must return itself in the same letter case, "gb18030" small and
    // "Big5" with its capital. So a result may be resolved again without changing.
    const char *names[] = {
        "UTF-8",        "UTF-16LE",     "UTF-16BE",     "IBM866",        "ISO-8859-2",
        "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",    "ISO-8859-7",
        "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",   "ISO-8859-14",
        "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",       "KOI8-U",        "macintosh",
        "windows-874",  "windows-1250", "windows-1251", "windows-1252",  "windows-1253",
        "windows-1254", "windows-1255", "windows-1256", "windows-1257",  "windows-1258",
        "GBK",          "gb18030",      "Big5",         "EUC-JP",        "ISO-2022-JP",
        "Shift_JIS",    "EUC-KR",       "replacement",  "x-user-defined"};
    for (const char *name : names)
        EXPECT_EQ(CharsetFromLabel(name), name);
}

struct ContentTypeRow
{
    const char *header;
    // The resolved set name, not the header's own text. A missing parameter, an empty one and an
    // unknown label such as utf-7 all give std::nullopt alike.
    std::optional<std::string> charset;
};

TEST(CharsetFromContentTypeTest, ReadsTheCharsetParameter)
{
    // The parameter's name must match whole but in any case: CHARSET counts, xcharset and
    // charset-x do not. The part before the first semicolon is the type, so a header of just
    // "charset=utf-8" has no parameters.
    const ContentTypeRow rows[] = {
        {"text/html; charset=utf-8", "UTF-8"},
        {"text/html;charset=ISO-8859-9", "windows-1254"},
        {"text/html; CHARSET=Shift_JIS", "Shift_JIS"},
        {"text/html; charset=\"windows-1251\"", "windows-1251"},
        {"text/html; charset=\"utf\\-8\"", "UTF-8"}, // a backslash takes the next character
        {"text/html; charset=\"utf-8\" ; foo=bar", "UTF-8"},
        {"text/html; charset=utf-8 ", "UTF-8"},
        {"text/html;  \t charset=latin1;level=1", "windows-1252"},
        {"text/html; level=1; charset=koi8-r", "KOI8-R"},
        {"text/html; foo=\"a;charset=utf-16\"; charset=big5", "Big5"}, // ";" inside quotes
        {"text/html; charset=gbk; charset=utf-8", "GBK"},              // the first counts
        {"text/html; charset=; charset=utf-8", "UTF-8"},               // an empty one does not
        {"text/html; flag; charset=euc-kr", "EUC-KR"},
        // None.
        {"", std::nullopt},
        {"text/html", std::nullopt},
        {"text/html;", std::nullopt},
        {"text/html; charset", std::nullopt},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset=\"\"", std::nullopt},
        {"text/html; charset=utf-7", std::nullopt},
        {"text/html; xcharset=utf-8", std::nullopt},
        {"text/html; charset-x=utf-8", std::nullopt},
        {"charset=utf-8", std::nullopt}, // the type, not a parameter
    };
    for (const ContentTypeRow &row : rows)
        EXPECT_EQ(CharsetFromContentType(row.header), row.charset) << row.header;
}

TEST(IsAsciiCompatibleTest, OnlySetsThatWriteMarkupInAsciiBytes)
{
    // True does not mean that each byte below 0x80 is an ASCII character. In Shift_JIS the second
    // character of 日本 is 0x96 0x7B, whose last byte is also "{".
    for (const char *name : {"UTF-8", "windows-1252", "ISO-8859-2", "Shift_JIS", "GBK", "Big5",
                             "EUC-KR", "EUC-JP", "KOI8-R", "x-user-defined"})
        EXPECT_TRUE(IsAsciiCompatible(name)) << name;
    // UTF-16 puts a zero byte beside each ASCII letter, and ISO-2022-JP writes kanji in ASCII
    // bytes after an escape. A replacement page has no readable text at all.
    for (const char *name : {"UTF-16LE", "UTF-16BE", "ISO-2022-JP", "replacement"})
        EXPECT_FALSE(IsAsciiCompatible(name)) << name;
}

} // namespace
