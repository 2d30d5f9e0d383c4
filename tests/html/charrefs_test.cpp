/*
 * Checks the decoding of single character references and of whole strings that hold them. Each
 * table row goes through DecodeCharacterReference once, at position 0, and both the appended bytes
 * and the count of bytes used must match. A last test drives AppendDecoded over one string with
 * references and a NUL byte, first as an attribute value and then as text.
 */
#include "core/html/charrefs.h"

#include <gtest/gtest.h>

#include <string>

namespace ardvane {
namespace {

// A reference at the start of `text`: what it appends and how many bytes it uses.
struct ReferenceCase
{
    // Becomes the end of the test name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char *name;
    std::string text;
    ReferencePlace place;
    // UTF-8 bytes, or the source text itself where nothing decodes: "&#x;" gives "&#x".
    std::string meaning;
    // Can be less than the length of the text: "&notit;" uses the 4 bytes of "&not" and leaves
    // "it;", and an unknown name uses just its "&".
    std::size_t used;
};

void PrintTo(const ReferenceCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReferenceTest : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ReferenceTest, AppendsItsMeaningAndUsesItsBytes)
{
    const ReferenceCase &row = GetParam();
    // Starts non-empty so that a decoder that overwrites the string instead of appending to it
    // fails.
    std::string out = "before:";
    const std::size_t used = DecodeCharacterReference(row.text, 0, row.place, out);
    EXPECT_EQ(out, "before:" + row.meaning);
    EXPECT_EQ(used, row.used);
}

constexpr ReferencePlace kText = ReferencePlace::Text;
constexpr ReferencePlace kAttribute = ReferencePlace::Attribute;

// The Overflow value 0x100000000041 has 0x41 in its low 32 bits, so an accumulator that wraps
// would give "A" instead of U+FFFD. Its digits are still used up: 3 + 12 + 1 = 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    References, ReferenceTest,
    testing::Values(ReferenceCase{"NamedWithSemicolon", "&amp;x", kText, "&", 5},
                    ReferenceCase{"LegacyWithoutSemicolon", "&ampx", kText, "&", 4},
                    ReferenceCase{"LegacyBeforeLetterInAttribute", "&ampx", kAttribute, "&amp", 4},
                    ReferenceCase{"LegacyBeforeEqualsInAttribute", "&amp=", kAttribute, "&amp", 4},
                    ReferenceCase{"LegacyBeforeOtherInAttribute", "&amp/", kAttribute, "&", 4},
                    ReferenceCase{"LegacyAtTheEndInAttribute", "&amp", kAttribute, "&", 4},
                    ReferenceCase{"LongestOfSeveral", "&notin;", kText, "\xE2\x88\x89", 7},
                    ReferenceCase{"LegacyPrefixInText", "&notit;", kText, "\xC2\xAC", 4},
                    ReferenceCase{"LongestNameOfAll", "&CounterClockwiseContourIntegral;", kText,
                                  "\xE2\x88\xB3", 33},
                    ReferenceCase{"UnknownName", "&xyz;", kText, "&", 1},
                    ReferenceCase{"NotAName", "& ", kText, "&", 1},
                    ReferenceCase{"AtTheEnd", "&", kText, "&", 1},
                    ReferenceCase{"Decimal", "&#38;", kText, "&", 5},
                    ReferenceCase{"DecimalWithoutSemicolon", "&#38x", kText, "&", 4},
                    ReferenceCase{"HexUpper", "&#X26;", kText, "&", 6},
                    ReferenceCase{"HexStopsAtNonDigit", "&#x26g", kText, "&", 5},
                    ReferenceCase{"LeadingZeros", "&#x0000000041;", kText, "A", 14},
                    ReferenceCase{"NoDigits", "&#x;", kText, "&#x", 3},
                    ReferenceCase{"NoDigitsDecimal", "&#a", kText, "&#", 2},
                    ReferenceCase{"Null", "&#0;", kText, "\xEF\xBF\xBD", 4},
                    ReferenceCase{"CarriageReturnKept", "&#13;", kText, "\r", 5},
                    ReferenceCase{"ControlKept", "&#1;", kText, "\x01", 4},
                    ReferenceCase{"Euro", "&#x80;", kText, "\xE2\x82\xAC", 6},
                    ReferenceCase{"LastOfTheTable", "&#x9f;", kText, "\xC5\xB8", 6},
                    ReferenceCase{"Noncharacter", "&#xFFFF;", kText, "\xEF\xBF\xBF", 8},
                    ReferenceCase{"Largest", "&#x10FFFF;", kText, "\xF4\x8F\xBF\xBF", 10},
                    ReferenceCase{"Overflow", "&#x100000000041;", kText, "\xEF\xBF\xBD", 16}),
    [](const testing::TestParamInfo<ReferenceCase> &row) { return row.param.name; });

TEST(AppendDecodedTest, ReferencesAndNulBytes)
{
    std::string out;
    // The explicit length of 14 keeps the NUL, where a plain C string would end after "b".
    AppendDecoded(std::string("a&lt;b\0c&copy=", 14), ReferencePlace::Attribute, false, out);
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(out, "a<b\xEF\xBF\xBD"
                   "c&copy=");
    out.clear();
    // As text, "&copy" decodes even before "=", and the NUL is dropped with true where false gave
    // U+FFFD.
    AppendDecoded(std::string("a&lt;b\0c&copy=", 14), ReferencePlace::Text, true, out);
    EXPECT_EQ(out, "a<bc\xC2\xA9=");
}

} // namespace
} // namespace ardvane
