#include "core/base/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace ardvane;

TEST(ExceptionsTest, FullStopRule)
{
    struct Row
    {
        const char *message;
        const char *shown;
    };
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
    const Exception &base = e;
    EXPECT_STREQ(base.ClassName(), "EFCreateError");
    EXPECT_STREQ(StreamWriteError().ClassName(), "EWriteError");
}
