// ASCII letter case: only 'A' to 'Z' pair with 'a' to 'z'. The neighbours of
// the letters and the letters of other code pages differ from a letter in
// one bit (0x20) as the pairs do, and must not be taken for one.

#include "core/base/asciicase.h"

#include <gtest/gtest.h>

#include <string>

using namespace ardvane;

namespace {

TEST(AsciiCaseTest, OnlyTheAsciiCapitalsAreLowered)
{
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char expected = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte;
        EXPECT_EQ(AsciiLower(byte), expected) << "byte " << c;
    }
}

TEST(AsciiCaseTest, TextsCompareWithoutRegardToAsciiCase)
{
    using namespace std::string_literals;
    const struct
    {
        const char *name;
        std::string text;
        std::string other;
        bool equal;
        bool startsWith;
        bool contains;
    } rows[] = {
        {"same letters", "https", "https", true, true, true},
        {"capitals", "HTTPS", "https", true, true, true},
        {"mixed on both sides", "HtTpS", "hTtPs", true, true, true},
        {"shorter text", "http", "https", false, false, false},
        {"longer text", "Transfer-Encoding: chunked", "TRANSFER-ENCODING:", false, true, true},
        {"inside", " gzip, Chunked", "CHUNKED", false, false, true},
        {"at the very end", "gzip,chunked", "CHUNKED", false, false, true},
        {"different letters", "ftp", "FTQ", false, false, false},
        {"both empty", "", "", true, true, true},
        {"an empty part", "text", "", false, true, true},
        {"an empty text", "", "a", false, false, false},
        // '@' and '`', '[' and '{', '^' and '~' differ in bit 0x20 only.
        {"neighbours of the letters", "@[^", "`{~", false, false, false},
        // Latin-1 letters pair in bit 0x20 too, but are not ASCII.
        {"Latin-1 letters", "\xC0\xC9\xDE", "\xE0\xE9\xFE", false, false, false},
        {"other bytes as they are", "a\0\xFF"s, "A\0\xFF"s, true, true, true},
        {"a NUL is no end", "ab\0cd"s, "AB\0CX"s, false, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.text, row.other), row.equal);
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.other, row.text), row.equal);
        EXPECT_EQ(StartsWithIgnoringAsciiCase(row.text, row.other), row.startsWith);
        EXPECT_EQ(ContainsIgnoringAsciiCase(row.text, row.other), row.contains);
    }
}

} // namespace
