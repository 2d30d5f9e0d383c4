// The scanner's command line read into options, without running a scan.

#include "cli/scanoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ardvane {
namespace {

// Gives parseScanArguments lists of arguments, without a program name, and checks the
// ParsedArguments that come back. Two tests read accepted command lines option by option; the last
// goes through a table of refused ones and compares the error text alone. An empty error means the
// line was accepted. The calls share no state, so the tests and rows can stand in any order.
TEST(ScanOptionsTest, ReadsAPageAndItsOptions)
{
    // Both ways of giving a value are in this one call: --rules has it after an equals sign,
    // --scratch takes the argument that follows.
    const ParsedArguments parsed =
        parseScanArguments({"-0", "--rules=r.txt", "--scratch", "s.html", "example.org"});
    // A refused line stops the test here with its message, before a string of mismatched options
    // can hide the reason.
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.nulTerminated);
    EXPECT_EQ(parsed.options.rulesFile, "r.txt");
    EXPECT_EQ(parsed.options.scratchFile, "s.html");
    EXPECT_EQ(parsed.options.source, PageSource::Address);
    EXPECT_EQ(parsed.options.page, "example.org");
    // Neither --html nor a format was given, so the mode and the format must be the defaults.
    EXPECT_EQ(parsed.options.mode, ScanMode::Rules);
    EXPECT_EQ(parsed.options.format, OutputFormat::Lines);
}

TEST(ScanOptionsTest, ReadsTheHtmlModesOptions)
{
    // --absolute needs no --base here because the page is an address; with --file the table below
    // demands one.
    const ParsedArguments parsed =
        parseScanArguments({"--html", "--tags=img, link", "--unique", "--absolute", "--charset",
                            "windows-1254", "--follow=3", "--diff", "old.txt", "example.org"});
    ASSERT_EQ(parsed.error, "");
    const ScanOptions &options = parsed.options;
    EXPECT_EQ(options.mode, ScanMode::Html);
    // The list comes back as typed, space included, although its tags are checked while parsing.
    EXPECT_EQ(options.tags, "img, link");
    EXPECT_TRUE(options.unique);
    EXPECT_TRUE(options.absolute);
    EXPECT_EQ(options.charset, "windows-1254");
    EXPECT_EQ(options.follow, 3);
    EXPECT_EQ(options.diffFile, "old.txt");

    // The number of --follow is taken only after an equals sign. Here "x" is not read as a number,
    // and the count is kDefaultFollow.
    EXPECT_EQ(parseScanArguments({"--follow", "x"}).options.follow, kDefaultFollow);
    // A second --tags adds to the first instead of replacing it, with a comma between them: "img"
    // and then "link" give "img,link".
    EXPECT_EQ(parseScanArguments({"--html", "--tags", "img", "--tags=link", "x"}).options.tags,
              "img,link");
    // After --file a dash is a value and becomes the page. Standing by itself it is an unknown
    // option, as a row below expects.
    EXPECT_EQ(parseScanArguments({"--csv", "--html", "--file", "-"}).options.page, "-");
    EXPECT_EQ(parseScanArguments({"--html", "--json", "x"}).options.format, OutputFormat::Json);
    EXPECT_EQ(parseScanArguments({"--html", "--csv", "x"}).options.format, OutputFormat::Csv);
    EXPECT_TRUE(parseScanArguments({"--version"}).options.version);
}

TEST(ScanOptionsTest, NamesWhatIsWrongWithTheCommandLine)
{
    // Each row is a command line with its complete message, so changing a message in the parser
    // means changing its row too. The limits of --follow are tried from just outside: 0 and 101
    // are refused for a range of 1 to 100.
    const struct
    {
        // The views point at string literals, which last as long as the program, so the rows need
        // no copies.
        std::vector<std::string_view> arguments;
        std::string error;
    } rows[] = {
        {{}, "no page given: name an ADDRESS or use --file PATH"},
        {{"--file"}, "option '--file' needs a value"},
        {{"-q=1", "x"}, "unknown option '-q=1'"},
        {{"--quiet=1", "x"}, "option '--quiet' takes no value"},
        {{"--html=1", "x"}, "option '--html' takes no value"},
        {{"a", "b"}, "only one page can be scanned at a time"},
        {{"-", "x"}, "unknown option '-'"},
        {{"--scratch", "s", "--file", "p"},
         "option '--scratch' is for a fetched page, not for --file"},
        // What only the HTML mode knows.
        {{"--tags", "img", "x"}, "option '--tags' needs --html"},
        {{"--absolute", "x"}, "option '--absolute' needs --html"},
        {{"--charset", "utf-8", "x"}, "option '--charset' needs --html"},
        {{"--json", "x"}, "option '--json' needs --html"},
        {{"--csv", "--file", "p"}, "option '--csv' needs --html"},
        {{"--html", "--rules", "r", "x"},
         "options '--rules' and '--html' cannot be combined: the rules find raw text, --html "
         "finds links by tag"},
        // The tags.
        {{"--html", "--tags", "img,blink", "x"},
         "option '--tags': no links are listed of tag 'blink'; known tags: a, area, link, img, "
         "script, iframe, frame, source, embed, video, audio, track, input, button, form, "
         "object, blockquote, q, ins, del"},
        {{"--html", "--tags", " , ", "x"},
         "option '--tags' needs a list of tags, such as img,link"},
        // Formats.
        {{"--html", "--json", "--csv", "x"},
         "options '--json' and '--csv' cannot be combined: choose one format"},
        {{"--html", "-0", "--json", "x"},
         "options '-0' and '--json' cannot be combined: each record ends as its format says"},
        {{"--html", "--csv", "-0", "x"},
         "options '-0' and '--csv' cannot be combined: each record ends as its format says"},
        {{"--html", "--diff", "old", "--csv", "x"},
         "options '--diff' and '--csv' cannot be combined: the differences are lines of their "
         "own"},
        // The base.
        {{"--html", "--base", "http://a/", "--file", "p"}, "option '--base' needs --absolute"},
        {{"--html", "--absolute", "--base", "http://a/", "x"},
         "option '--base' is for --file: a fetched page's base is its address"},
        {{"--html", "--absolute", "--file", "p"},
         "option '--absolute' with --file needs --base URL: a file has no address"},
        // Redirects.
        {{"--follow", "--file", "p"}, "option '--follow' is for a fetched page, not for --file"},
        {{"--follow=0", "x"},
         "option '--follow' takes a number of redirects from 1 to 100, not '0'"},
        {{"--follow=101", "x"},
         "option '--follow' takes a number of redirects from 1 to 100, not '101'"},
        {{"--follow=2x", "x"},
         "option '--follow' takes a number of redirects from 1 to 100, not '2x'"},
        {{"--follow=", "x"}, "option '--follow' takes a number of redirects from 1 to 100, not ''"},
        // Values that are missing.
        {{"--html", "--diff", "", "x"}, "option '--diff' needs a file name"},
        {{"--html", "--charset=", "x"}, "option '--charset' needs a character set's name"},
        {{"--html", "--charset", "latin 1", "x"},
         "option '--charset': no character set is called 'latin 1'"},
        {{"--html", "--charset", "iso-2022-kr", "x"},
         "option '--charset': no character set is called 'iso-2022-kr'"},
    };
    // The rows have no names, so a mismatch prints the arguments instead. EXPECT lets the
    // remaining rows run after one fails.
    for (const auto &row : rows)
        EXPECT_EQ(parseScanArguments(row.arguments).error, row.error) << testing::PrintToString(
            std::vector<std::string>(row.arguments.begin(), row.arguments.end()));
}

} // namespace
} // namespace ardvane
