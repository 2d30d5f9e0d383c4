/*
 * Checks the texts, kind names and raise positions that the exception helpers put into a failure.
 * A helper records the source line of its caller, and CodePosition() turns that position into a
 * pointer-sized number which ExceptAddr() returns. The tests first compare recorded positions with
 * noted ones, then addresses with each other, and finally take one address apart into file hash
 * and line.
 */
#include "core/base/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <source_location>
#include <utility>
#include <vector>

using namespace ardvane;

TEST(ExceptionsTest, FullStopRule)
{
    struct Row
    {
        const char *message;
        const char *shown;
    };
    // The last character decides: a stop is added when its code is above that of '.', 46. So ')'
    // at 41 gets none, while the byte 0xE9 must count as 233 and not as a negative char. An empty
    // message stays empty.
    const Row rows[] = {
        {"", ""},
        {"Done.", "Done."},
        {"Stream write error", "Stream write error."},
        {"ends with a comma,", "ends with a comma,"},  // ',' is below '.'
        {"ends with a slash/", "ends with a slash/."}, // '/' is above '.'
        {"bracket (7)", "bracket (7)"},
        {"high byte \xe9", "high byte \xe9."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WithFullStop(row.message), row.shown) << row.message;
}

TEST(ExceptionsTest, SystemTextIsTrimmedAndKindsAreNamed)
{
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    const EFCreateError e = CannotCreateFile("/x/y", EACCES);
    EXPECT_STREQ(e.what(), "Cannot create file \"/x/y\". Permission denied");
    EXPECT_STREQ(e.ClassName(), "EFCreateError");
    EXPECT_NE(e.ExceptAddr(), nullptr);
    // The kind's name must also survive when the failure is seen through its base class, as a
    // general handler sees it.
    const Exception &base = e;
    EXPECT_STREQ(base.ClassName(), "EFCreateError");
    EXPECT_STREQ(StreamWriteError().ClassName(), "EWriteError");
}

// A failure made by a helper, and the position of the line that called it.
struct Raised
{
    // Returns the base class by value, so the derived part is cut off and the position has to
    // survive that copy.
    std::function<Exception()> make;
    std::source_location line;
};

// Each helper is called on the line whose position is noted beside it.
std::vector<std::pair<const char *, Raised>> helperRows()
{
    using std::source_location;
    // Keep each helper call and its source_location::current() on one line: wrapping a row between
    // them would make the noted line differ from the recorded one.
    return {
        {"EFCreateError",
         {[] { return Exception(CannotCreateFile("/x", EACCES)); }, source_location::current()}},
        {"EFOpenError",
         {[] { return Exception(CannotOpenFile("/x", ENOENT)); }, source_location::current()}},
        {"EWriteError", {[] { return Exception(StreamWriteError()); }, source_location::current()}},
        {"EStringListError",
         {[] { return Exception(ListIndexError(3)); }, source_location::current()}},
        {"EConvertError",
         {[] { return Exception(InvalidInteger("x")); }, source_location::current()}},
        {"Exception", {[] { return Exception("direct"); }, source_location::current()}},
    };
}

TEST(ExceptionsTest, AFailureMadeByAHelperIsRaisedWhereTheHelperIsCalled)
{
    for (const auto &[name, row] : helperRows()) {
        SCOPED_TRACE(name);
        const Exception failure = row.make();
        EXPECT_STREQ(failure.RaisedAt().file_name(), row.line.file_name());
        EXPECT_EQ(failure.RaisedAt().line(), row.line.line());
        // The two positions share a line but not a column, so this also shows that the column
        // plays no part in the address.
        EXPECT_EQ(failure.ExceptAddr(), CodePosition(row.line));
    }
}

TEST(ExceptionsTest, TwoPlacesShowTwoAddressesAndOnePlaceTheSame)
{
    // The two throws differ in nothing but their line, so only the line can tell their addresses
    // apart.
    const auto raise = [](bool second) {
        try {
            if (second)
                throw StreamWriteError();
            throw StreamWriteError();
        } catch (const Exception &failure) {
            return failure.ExceptAddr();
        }
    };
    const void *first = raise(false);
    EXPECT_NE(first, raise(true)) << "two lines of one function";
    EXPECT_EQ(first, raise(false)) << "one line raised again";
    EXPECT_NE(first, CannotCreateFile("/x", EACCES).ExceptAddr()) << "another helper elsewhere";
}

TEST(ExceptionsTest, TheAddressNamesTheFileInItsUpperHalfAndTheLineInItsLowerHalf)
{
    static_assert(sizeof(void *) == 8, "the hash and line fill 32 bits each");
    const std::source_location here = std::source_location::current();
    // The address is a number in pointer form, to be compared or split but not dereferenced.
    const auto address = reinterpret_cast<std::uintptr_t>(CodePosition(here));
    // The 32-bit FNV-1a hash of "exceptions_test.cpp", worked out apart from the
    // code under test; the folders in front of the name play no part.
    EXPECT_EQ(address >> 32, 0xe2c68f3fu);
    // The mask keeps the low 32 bits, which hold the plain line number.
    EXPECT_EQ(address & 0xffffffffu, here.line());
}
