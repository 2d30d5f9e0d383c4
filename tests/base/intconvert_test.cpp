/*
 * Runs texts through both ways of converting to a 32-bit signed integer: one answers with a bool
 * and fills a variable, the other throws an error that quotes the text.
 */
#include "core/base/exceptions.h"
#include "core/base/intconvert.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ardvane;

TEST(IntConvertTest, TextualForms)
{
    struct Row
    {
        const char *text;
        std::optional<std::int32_t> value;
    };
    // Hexadecimal gets no wrap-around: "$80000000" is 2147483648, one past the maximum, so it is
    // refused rather than read as negative.
    const Row rows[] = {
        {"0", 0},
        {"-1", -1},
        {"+42", 42},
        {"   17", 17},
        {"$1A", 26},
        {"$1a", 26},
        {"x1f", 31},
        {"0x1f", 31},
        {"0X7FFFFFFF", 2147483647},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"\t5", std::nullopt},
        {"- 5", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects 12345, so finding it afterwards shows that a refused text left the
        // variable untouched.
        std::int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(row.text, value), row.value.has_value());
        EXPECT_EQ(value, row.value.value_or(12345));
    }
}

TEST(IntConvertTest, FailureMessageQuotesTheText)
{
    // An exception of another type passes this handler and fails the test.
    try {
        StrToInt("1x");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}
