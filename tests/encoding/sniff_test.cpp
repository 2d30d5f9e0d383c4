// The page's character set: byte-order mark, HTTP, <meta>, default, forced.

#include "core/encoding/sniff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ardvane::CharsetChoice;
using ardvane::CharsetSource;
using ardvane::DetectCharset;
using ardvane::kPrescanBytes;
using ardvane::PrescanMetaCharset;

// Checks how a page's character set is chosen, and first the part that reads it from a <meta> tag.
// The prescan tables feed small pages and expect the set name or std::nullopt, and a further test
// places a tag at the edge of the bytes that are read. The detection table then combines marks,
// HTTP headers, <meta> tags and a forced set, to show which one wins. What the prescan finds
// counts there only when no forced set, mark or HTTP charset has answered.
struct PrescanRow
{
    const char *name;
    std::string page;
    std::optional<std::string> charset;
};

TEST(PrescanMetaCharsetTest, FindsTheDeclarationBrowsersFind)
{
    // A tag counts only when complete, and an unknown set is passed over for the next tag: utf-7
    // and then gbk gives GBK. The content attribute needs http-equiv=content-type in the same tag,
    // in either order, and a charset attribute beats it wherever it stands. UTF-16 becomes UTF-8,
    // because a tag that could be read as ASCII bytes can't be in UTF-16. In "<!-->" the two
    // dashes both open and close the comment, so the tag after it is seen.
    const PrescanRow rows[] = {
        {"charset", "<meta charset=\"windows-1254\">", "windows-1254"},
        {"single quotes", "<meta charset='koi8-r'>", "KOI8-R"},
        {"no quotes", "<meta charset=utf-8>", "UTF-8"},
        {"no quotes, then slash", "<meta charset=utf-8/>", std::nullopt}, // "utf-8/" is no label
        {"no quotes, then space", "<meta charset=utf-8 />", "UTF-8"},
        {"any case", "<META CharSet=\"Shift_JIS\">", "Shift_JIS"},
        {"blanks around =", "<meta charset = \"gbk\" >", "GBK"},
        {"slash after meta", "<meta/charset=big5>", "Big5"},
        {"a label with blanks", "<meta charset=\" latin1 \">", "windows-1252"},
        {"after other markup",
         "<!DOCTYPE html><html lang=tr><head><title>x</title>"
         "<meta charset=iso-8859-9>",
         "windows-1254"},
        {"pragma", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">",
         "EUC-KR"},
        {"pragma, content first",
         "<meta content=\"text/html; charset=euc-jp\" http-equiv=content-type>", "EUC-JP"},
        {"pragma, quoted charset",
         "<meta http-equiv=content-type content=\"text/html; charset='big5'\">", "Big5"},
        {"pragma, blanks in content",
         "<meta http-equiv=content-type content=\"text/html;charset = gbk ;x\">", "GBK"},
        {"pragma, charset word twice",
         "<meta http-equiv=content-type content=\"charsetx; charset=koi8-u\">", "KOI8-U"},
        {"content without http-equiv", "<meta content=\"text/html; charset=euc-kr\">",
         std::nullopt},
        {"http-equiv of another kind", "<meta http-equiv=refresh content=\"0; charset=euc-kr\">",
         std::nullopt},
        {"charset wins over content",
         "<meta content=\"text/html; charset=gbk\" charset=big5 "
         "http-equiv=content-type>",
         "Big5"},
        {"the first charset attribute wins", "<meta charset=big5 charset=gbk>", "Big5"},
        {"an unknown charset", "<meta charset=utf-7><meta charset=gbk>", "GBK"},
        {"an attribute without value", "<meta foo charset=gbk>", "GBK"},
        {"an empty name", "<meta =x charset=gbk>", "GBK"},
        {"UTF-16 means UTF-8", "<meta charset=utf-16le>", "UTF-8"},
        {"UTF-16BE means UTF-8", "<meta charset=utf-16be>", "UTF-8"},
        {"x-user-defined means windows-1252", "<meta charset=x-user-defined>", "windows-1252"},
        // Comments and tags that hide a <meta>.
        {"in a comment", "<!-- <meta charset=gbk> --><meta charset=big5>", "Big5"},
        {"a comment holding \">\"", "<!-- a > <meta charset=gbk> --><meta charset=big5>", "Big5"},
        {"a comment whose dashes close it", "<!--><meta charset=big5>", "Big5"},
        {"a comment of three dashes", "<!---><meta charset=gbk>", "GBK"},
        {"an unclosed comment", "<!-- <meta charset=gbk>", std::nullopt},
        {"in an attribute value", "<div title=\"<meta charset=gbk>\"><meta charset=big5>", "Big5"},
        {"in a single-quoted value", "<a x='>< meta charset=gbk'><meta charset=big5>", "Big5"},
        {"in an end tag's attribute", "</p title=\"<meta charset=gbk>\"><meta charset=big5>",
         "Big5"},
        {"in a bogus comment", "<!x <meta charset=gbk><meta charset=big5>", "Big5"},
        {"not a meta tag", "<metadata charset=gbk><meta charset=big5>", "Big5"},
        {"text is no markup", "charset=gbk <p>meta charset=gbk</p>", std::nullopt},
        {"nothing", "<html><head><title>Hi</title></head>", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut inside the meta", "<meta charset=\"gbk", std::nullopt},
        {"cut inside an unquoted value", "<meta charset=gbk", std::nullopt},
    };
    // The page is printed with the row's name, as the rows often differ by only a character or
    // two.
    for (const PrescanRow &row : rows)
        EXPECT_EQ(PrescanMetaCharset(row.page), row.charset) << row.name << ": " << row.page;
}

TEST(PrescanMetaCharsetTest, ReadsOnlyTheFirstBytes)
{
    const std::string meta = "<meta charset=gbk>";
    // Spaces are plain text to the prescan, so they move the tag without changing how it is read.
    const auto padded = [&](std::size_t before) { return std::string(before, ' ') + meta; };
    // Ending on the last byte read counts; starting after it, or running
    // past it, does not.
    EXPECT_EQ(PrescanMetaCharset(padded(kPrescanBytes - meta.size())), "GBK");
    // One byte further and the closing ">" is the first byte not read. What is left is "<meta
    // charset=gbk", which the table above also refuses.
    EXPECT_EQ(PrescanMetaCharset(padded(kPrescanBytes - meta.size() + 1)), std::nullopt);
    EXPECT_EQ(PrescanMetaCharset(padded(kPrescanBytes + 6)), std::nullopt);
    // A comment running past them hides what follows.
    EXPECT_EQ(
        PrescanMetaCharset("<!--" + std::string(kPrescanBytes, 'x') + "--><meta charset=gbk>"),
        std::nullopt);
}

struct DetectRow
{
    const char *name;
    std::string page;
    // An empty string stands for a page that came without a Content-Type, and in the next field
    // for no forced set.
    const char *contentType;
    const char *forced;
    std::string charset;
    CharsetSource source;
    // The number of bytes to skip before the text. It is zero when the chosen set is not the one
    // the mark stands for: Shift_JIS forced on a page with a UTF-8 mark gives 0, UTF-8 forced on
    // the same page gives 3.
    std::size_t bomLength;
};

TEST(DetectCharsetTest, TakesTheFirstRuleThatAnswers)
{
    // The tag names koi8-r, which no header, mark or forced set in the table uses, so KOI8-R in a
    // result can only have come from the tag.
    const std::string meta = "<meta charset=koi8-r>";
    // The order is forced, mark, HTTP, <meta>, default, and a rule that gives no known set passes
    // on to the next. Forced takes a set's name and not a label, so "latin1" is ignored and the
    // tag answers. An HTTP charset of utf-16 stays UTF-16LE, unlike the same claim in a <meta>
    // tag.
    const DetectRow rows[] = {
        {"UTF-8 mark over HTTP and meta", "\xEF\xBB\xBF" + meta, "text/html; charset=gbk", "",
         "UTF-8", CharsetSource::ByteOrderMark, 3},
        {"UTF-16LE mark", "\xFF\xFE<\0", "text/html; charset=gbk", "", "UTF-16LE",
         CharsetSource::ByteOrderMark, 2},
        {"UTF-16BE mark", "\xFE\xFF\0<", "", "", "UTF-16BE", CharsetSource::ByteOrderMark, 2},
        {"half a mark", "\xEF\xBB" + meta, "", "", "KOI8-R", CharsetSource::Meta, 0},
        {"HTTP over meta", meta, "text/html; charset=iso-8859-9", "", "windows-1254",
         CharsetSource::Http, 0},
        {"HTTP UTF-16 stays", meta, "text/html; charset=utf-16", "", "UTF-16LE",
         CharsetSource::Http, 0},
        {"an unknown HTTP charset", meta, "text/html; charset=utf-7", "", "KOI8-R",
         CharsetSource::Meta, 0},
        {"meta", meta, "text/html", "", "KOI8-R", CharsetSource::Meta, 0},
        {"nothing said", "<p>caf\xE9", "text/html", "", "windows-1252", CharsetSource::Default, 0},
        {"forced over all", "\xEF\xBB\xBF" + meta, "text/html; charset=gbk", "Shift_JIS",
         "Shift_JIS", CharsetSource::Forced, 0},
        {"forced as the mark says", "\xEF\xBB\xBF" + meta, "", "UTF-8", "UTF-8",
         CharsetSource::Forced, 3},
        {"forced by a label, not a name", meta, "", "latin1", "KOI8-R", CharsetSource::Meta, 0},
    };
    for (const DetectRow &row : rows) {
        const CharsetChoice choice = DetectCharset(row.page, row.contentType, row.forced);
        EXPECT_EQ(choice.name, row.charset) << row.name;
        // The name alone would not show which rule answered: UTF-8 comes from the mark in one row
        // and from the forced set in another.
        EXPECT_EQ(choice.source, row.source) << row.name;
        EXPECT_EQ(choice.bomLength, row.bomLength) << row.name;
    }
}

TEST(DetectCharsetTest, NamesItsSources)
{
    // The names are C strings, so STREQ compares their text where EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(ardvane::CharsetSourceName(CharsetSource::Forced), "forced");
    EXPECT_STREQ(ardvane::CharsetSourceName(CharsetSource::ByteOrderMark), "byte-order mark");
    EXPECT_STREQ(ardvane::CharsetSourceName(CharsetSource::Http), "HTTP");
    EXPECT_STREQ(ardvane::CharsetSourceName(CharsetSource::Meta), "meta");
    EXPECT_STREQ(ardvane::CharsetSourceName(CharsetSource::Default), "default");
}

} // namespace
