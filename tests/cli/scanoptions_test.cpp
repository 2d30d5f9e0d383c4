// The scanner's command line read into options, without running a scan.

#include "cli/scanoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ardvane {
namespace {

TEST(ScanOptionsTest, ReadsAPageAndItsOptions)
{
    const ParsedArguments parsed =
        parseScanArguments({"-0", "--rules=r.txt", "--scratch", "s.html", "example.org"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.nulTerminated);
    EXPECT_EQ(parsed.options.rulesFile, "r.txt");
    EXPECT_EQ(parsed.options.scratchFile, "s.html");
    EXPECT_EQ(parsed.options.source, PageSource::Address);
    EXPECT_EQ(parsed.options.page, "example.org");
}

TEST(ScanOptionsTest, NamesWhatIsWrongWithTheCommandLine)
{
    const struct
    {
        std::vector<std::string_view> arguments;
        std::string error;
    } rows[] = {
        {{}, "no page given: name an ADDRESS or use --file PATH"},
        {{"--file"}, "option '--file' needs a value"},
        {{"-q=1", "x"}, "unknown option '-q=1'"},
        {{"--quiet=1", "x"}, "option '--quiet' takes no value"},
        {{"a", "b"}, "only one page can be scanned at a time"},
        {{"--scratch", "s", "--file", "p"},
         "option '--scratch' is for a fetched page, not for --file"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(parseScanArguments(row.arguments).error, row.error) << row.arguments.size();
}

} // namespace
} // namespace ardvane
