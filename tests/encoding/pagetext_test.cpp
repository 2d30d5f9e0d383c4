// A page as UTF-8 text: its own bytes when in UTF-8, else decoded once.

#include "core/encoding/pagetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ardvane::CharsetSource;
using ardvane::PageText;

TEST(PageTextTest, ScansAUtf8PageInItsOwnBytes)
{
    const std::string page = "\xEF\xBB\xBF<a href=\"/\xC5\x9E\xFF\">";
    const PageText text(page, "text/html; charset=windows-1254");
    EXPECT_EQ(text.charset().source, CharsetSource::ByteOrderMark);
    EXPECT_TRUE(text.isPageItself());
    // After the mark, not a copy: the invalid byte is still there for
    // AppendValidUtf8 to replace.
    EXPECT_EQ(text.text().data(), page.data() + 3);
    EXPECT_EQ(text.text(), page.substr(3));
}

TEST(PageTextTest, DecodesAPageInAnotherSet)
{
    struct Row
    {
        const char *name;
        std::string page;
        const char *contentType;
        const char *forced;
        std::string text;
    };
    using namespace std::string_literals;
    const Row rows[] = {
        {"meta",
         "<meta charset=iso-8859-9><a href=/\xDE"
         "ehir>",
         "", "", "<meta charset=iso-8859-9><a href=/Şehir>"},
        {"HTTP", "<a href=/\xDE>", "text/html; charset=latin5", "", "<a href=/Ş>"},
        {"default", "<a href=/caf\xE9>", "", "", "<a href=/café>"},
        {"forced", "<meta charset=utf-8><a href=/\xDE>", "", "windows-1254",
         "<meta charset=utf-8><a href=/Ş>"},
        {"UTF-16LE, mark dropped", "\xFF\xFE<\0a\0>\0"s, "", "", "<a>"},
    };
    for (const Row &row : rows) {
        const PageText text(row.page, row.contentType, row.forced);
        EXPECT_FALSE(text.isPageItself()) << row.name;
        EXPECT_EQ(text.text(), row.text) << row.name;
    }
}

} // namespace
