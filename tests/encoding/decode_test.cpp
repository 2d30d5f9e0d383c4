// Page bytes in each kind of character set, decoded to UTF-8.

#include "core/encoding/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ardvane::AppendDecodedUtf8;
using ardvane::AppendValidUtf8;
using ardvane::DecodesByteByByte;
using ardvane::DecodeToUtf8;

// Checks that page bytes in single-byte, UTF-16, multi-byte and UTF-8 sets come out as the
// expected UTF-8 text, with U+FFFD, held here as its three bytes, where the input has no
// character. Most tests run tables of bytes and expected text. Others build long or complete byte
// runs, and use the UTF-8 check to confirm what the decoder wrote. The piecewise tests tie
// DecodesByteByByte to AppendDecodedUtf8: only where the first says true may a page be cut at any
// byte.
const std::string kFFFD = "\xEF\xBF\xBD";

// Gives an empty string when times is zero or less. Used for long pages and for rows that expect
// one U+FFFD per bad byte.
std::string repeat(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct DecodeRow
{
    const char *charset;
    // A std::string, so that it can hold zero bytes. The UTF-16 rows need the s suffix for this:
    // "A\0B\0"s is four bytes, while the plain literal would end after "A".
    std::string bytes;
    std::string text;
};

TEST(DecodeToUtf8Test, DecodesEachKindOfSet)
{
    using namespace std::string_literals;
    // Literals are split after an escape when the next letter is a hex digit, as "\xDE" followed
    // by "ehir" would otherwise read the "e" into the escape. The UTF-16 rows for 😀 pair the units
    // D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 is U+1F600. An unpaired unit or an odd last
    // byte gives U+FFFD, and a lead followed by a single byte gives one, not two.
    const DecodeRow rows[] = {
        // Single-byte sets, by table.
        {"windows-1254",
         "\xDE"
         "ehir",
         "Şehir"},
        {"windows-1254", "\xFD\xF0\xFE", "ığş"},
        {"windows-1252", "caf\xE9", "café"},
        {"windows-1252", "\x80", "€"},
        {"windows-1252", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"windows-1252", "\x9F\xFF", "Ÿÿ"},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"windows-1255", "\xCA", "\xD6\xBA"}, // U+05BA, which the vendor table lacks
        {"windows-1253", "\xAA", kFFFD},      // no character
        {"windows-874", "\x81\xA1\xDB", "\xC2\x81ก" + kFFFD},
        {"ISO-8859-2",
         "\xA3\xF3"
         "d\xBC",
         "Łódź"},
        {"ISO-8859-2", "\x81", "\xC2\x81"}, // C1 controls stay
        {"ISO-8859-3", "\xA5", kFFFD},
        {"ISO-8859-8", "\xE0", "א"},
        {"ISO-8859-8-I", "\xE0", "א"},
        {"ISO-8859-15", "\xA4", "€"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"KOI8-U", "\xAE\xBE", "ўЎ"},
        {"macintosh", "\xDB\x8E", "€é"},
        {"IBM866", "\x8F\xE0\xA8", "При"},
        {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        // A name that is no set's reads as windows-1252.
        {"latin1", "\xE9", "é"},
        {"nonsense", "\x80", "€"},
        // UTF-8.
        {"UTF-8", "Şehir", "Şehir"},
        {"UTF-8",
         "a\xFF"
         "b",
         "a" + kFFFD + "b"},
        // UTF-16.
        {"UTF-16LE", "A\0B\0"s, "AB"},
        {"UTF-16BE", "\0A\0B"s, "AB"},
        {"UTF-16LE", "\x5E\x01"s, "Ş"},
        {"UTF-16LE", "\x3D\xD8\x00\xDE"s, "😀"},
        {"UTF-16BE", "\xD8\x3D\xDE\x00"s, "😀"},
        {"UTF-16LE",
         "\x3D\xD8"
         "A\0"s,
         kFFFD + "A"}, // a lead without its trail
        {"UTF-16LE",
         "\x00\xDE"
         "A\0"s,
         kFFFD + "A"},                             // a trail without its lead
        {"UTF-16LE", "A\0\x3D\xD8"s, "A" + kFFFD}, // a lead at the end
        {"UTF-16LE", "A\0B"s, "A" + kFFFD},        // an odd byte at the end
        {"UTF-16LE",
         "\x3D\xD8"
         "B"s,
         kFFFD}, // both: one U+FFFD
        // Multi-byte sets.
        {"Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
        {"Shift_JIS", "\xB1", "ｱ"},
        {"Shift_JIS", "\x80\xA0", "\xC2\x80" + kFFFD},
        {"GBK", "\x80", "€"},
        {"gb18030", "a\x80\xFF", "a€" + kFFFD},
        {"Shift_JIS", "a\x93", "a" + kFFFD},   // cut off by the end
        {"Shift_JIS", "\x93<b", kFFFD + "<b"}, // a bad trail byte is read anew
        {"EUC-JP", "\xC6\xFC\xCB\xDC", "日本"},
        {"ISO-2022-JP", "\x1B$BF|K\\\x1B(B!", "日本!"},
        {"GBK", "\xD6\xD0\xCE\xC4", "中文"},
        {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},
        {"Big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"EUC-KR", "\xC7\xD1\xB1\xDB", "한글"},
        {"EUC-KR", "<a href=x>\xC7\xD1</a>", "<a href=x>한</a>"},
        // The sets browsers refuse.
        {"replacement", "<p>anything", kFFFD},
        {"replacement", "", ""},
        // Nothing is nothing in every kind.
        {"windows-1252", "", ""},
        {"UTF-16LE", "", ""},
        {"Shift_JIS", "", ""},
    };
    // PrintToString writes the raw bytes as escapes, so a failure in a page that is not valid
    // UTF-8 can still be read.
    for (const DecodeRow &row : rows)
        EXPECT_EQ(DecodeToUtf8(row.bytes, row.charset), row.text)
            << row.charset << ": " << testing::PrintToString(row.bytes);
}

TEST(DecodeToUtf8Test, LongPagesKeepEveryByte)
{
    // Long enough for the eight-byte runs, with non-ASCII bytes at every
    // place in a run.
    std::string page;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        // Blocks of 1 to 11 bytes, each ending in 0xDE, take 66 bytes a round. As 66 is 8 times 8
        // plus 2, each round starts two places further on in the eight-byte runs. The first round
        // never has 0xDE at place 7, the second does. A block without any "x" also puts two 0xDE
        // bytes side by side.
        page += std::string(static_cast<std::size_t>(i % 11), 'x') + "\xDE";
        expected += std::string(static_cast<std::size_t>(i % 11), 'x') + "Ş";
    }
    EXPECT_EQ(DecodeToUtf8(page, "windows-1254"), expected);
    // The output is longer than the input here: 10000 bytes of two-byte pairs become 15000 bytes
    // of UTF-8.
    EXPECT_EQ(DecodeToUtf8(repeat("\x93\xFA", 5000), "Shift_JIS"), repeat("日", 5000));
}

TEST(DecodeToUtf8Test, EverySingleByteSetGivesOneCharacterPerByte)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (const char *charset :
         {"IBM866",       "ISO-8859-2",    "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
          "ISO-8859-6",   "ISO-8859-7",    "ISO-8859-8",   "ISO-8859-10",  "ISO-8859-13",
          "ISO-8859-14",  "ISO-8859-15",   "ISO-8859-16",  "KOI8-R",       "KOI8-U",
          "macintosh",    "windows-874",   "windows-1250", "windows-1251", "windows-1252",
          "windows-1253", "windows-1254",  "windows-1255", "windows-1256", "windows-1257",
          "windows-1258", "x-user-defined"}) {
        const std::string text = DecodeToUtf8(all, charset);
        // ASCII bytes stay one byte each in UTF-8, so the first 128 bytes of the output must be
        // the first 128 of the input.
        EXPECT_EQ(text.substr(0, 128), all.substr(0, 128)) << charset;
        // Read back through the UTF-8 check: valid, and 256 characters.
        std::string checked;
        // AppendValidUtf8 changes only invalid bytes, so equal strings prove that the decoder
        // wrote valid UTF-8.
        AppendValidUtf8(checked, text);
        EXPECT_EQ(checked, text) << charset;
        std::size_t characters = 0;
        // Counts the bytes that are not of the form 10xxxxxx, one for each character. A byte
        // without a character still counts, as its U+FFFD is one character: 0xAA in windows-1253,
        // for example.
        for (const char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_EQ(characters, 256u) << charset;
    }
}

// A page in a set that decodes byte by byte may be decoded in pieces cut
// anywhere: the pieces' texts joined are the whole page's text. The others
// are refused, as a cut may split a character or a shift sequence.
TEST(DecodesByteByByteTest, OnlySetsWhosePiecesDecodeAsTheWhole)
{
    std::string page;
    for (int b = 0; b < 256; ++b)
        page += static_cast<char>(b);
    // The tail writes あ in Shift_JIS, UTF-8, ISO-2022-JP with its escapes, and EUC-JP. A
    // byte-by-byte set must take these as separate bytes, wherever the cut falls among them.
    page += "\x82\xA0\xE3\x81\x82\x1B$B$\"\x1B(B\xA4\xA2";
    const struct
    {
        const char *charset;
        bool byteByByte;
    } rows[] = {
        {"windows-1252", true}, {"windows-1254", true}, {"ISO-8859-2", true},
        {"KOI8-R", true},       {"macintosh", true},    {"x-user-defined", true},
        {"no such set", true}, // read as windows-1252
        {"UTF-8", false},       {"UTF-16LE", false},    {"UTF-16BE", false},
        {"Shift_JIS", false},   {"EUC-JP", false},      {"ISO-2022-JP", false},
        {"gb18030", false},     {"GBK", false},         {"Big5", false},
        {"EUC-KR", false},      {"replacement", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(DecodesByteByByte(row.charset), row.byteByByte) << row.charset;
        // For the refused sets only the answer is checked, as their pieces need not join to the
        // whole text.
        if (!row.byteByByte)
            continue;
        const std::string whole = DecodeToUtf8(page, row.charset);
        // Both ends are included, so one piece is empty at the first and last cut. A substr that
        // starts at size() is allowed and gives an empty view.
        for (std::size_t cut = 0; cut <= page.size(); ++cut) {
            std::string pieces;
            AppendDecodedUtf8(pieces, std::string_view(page).substr(0, cut), row.charset);
            AppendDecodedUtf8(pieces, std::string_view(page).substr(cut), row.charset);
            // ASSERT ends the test at the first bad cut; a broken set could otherwise fail at each
            // of the 272 cuts.
            ASSERT_EQ(pieces, whole) << row.charset << " cut at " << cut;
        }
    }
}

struct Utf8Row
{
    const char *name;
    std::string bytes;
    std::string text;
};

TEST(AppendValidUtf8Test, ReplacesEachMaximalSubpart)
{
    // One U+FFFD stands for the longest start of a valid sequence, else for a single byte. E2 82
    // could still become €, so the two bytes give one. In E0 80 80 the first 80 may not follow E0,
    // so each byte gives its own. The byte that breaks a sequence is read anew: F1 80 80 C3 A9
    // gives U+FFFD and then é.
    const Utf8Row rows[] = {
        {"ASCII", "abc", "abc"},
        {"two bytes", "\xC3\xA9", "é"},
        {"three bytes", "\xE2\x82\xAC", "€"},
        {"four bytes", "\xF0\x9F\x98\x80", "😀"},
        {"the highest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + kFFFD + "b"},
        {"bytes never used", "\xFE\xFF", kFFFD + kFFFD},
        {"overlong two bytes", "\xC0\xAF", kFFFD + kFFFD},
        {"overlong three bytes", "\xE0\x80\x80", kFFFD + kFFFD + kFFFD},
        {"overlong four bytes", "\xF0\x80\x80\x80", repeat(kFFFD, 4)},
        {"a surrogate", "\xED\xA0\x80", repeat(kFFFD, 3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", repeat(kFFFD, 4)},
        {"a cut sequence then ASCII",
         "\xE2\x82"
         "A",
         kFFFD + "A"},
        {"a cut sequence then a lead", "\xF1\x80\x80\xC3\xA9", kFFFD + "é"},
        {"cut by the end, three of four", "x\xF0\x9F\x98", "x" + kFFFD},
        {"cut by the end, one of two", "x\xC3", "x" + kFFFD},
        {"two cut sequences", "\xE2\x82\xE2\x82", kFFFD + kFFFD},
        {"bad after a long ASCII run",
         "0123456789abcdef\xFF"
         "0123456789",
         "0123456789abcdef" + kFFFD + "0123456789"},
        {"valid after a long ASCII run",
         "0123456789abcdef\xC3\xA9"
         "0123456789",
         "0123456789abcdef\xC3\xA9"
         "0123456789"},
        {"empty", "", ""},
    };
    for (const Utf8Row &row : rows) {
        // Text already in the string must survive, which shows that the function appends and does
        // not assign.
        std::string out = "<";
        AppendValidUtf8(out, row.bytes);
        EXPECT_EQ(out, "<" + row.text) << row.name;
    }
}

TEST(AppendDecodedUtf8Test, AppendsAPieceOfAPage)
{
    std::string out = "target: ";
    AppendDecodedUtf8(out,
                      "/\xDE"
                      "ehir",
                      "windows-1254");
    EXPECT_EQ(out, "target: /Şehir");
    out = "x";
    // Shift_JIS may be cut only between characters, as here between 93 FA and 96 7B. A lone 93 at
    // the end of a piece would give U+FFFD.
    AppendDecodedUtf8(out, "\x93\xFA", "Shift_JIS");
    AppendDecodedUtf8(out, "\x96\x7B", "Shift_JIS");
    EXPECT_EQ(out, "x日本");
}

} // namespace
