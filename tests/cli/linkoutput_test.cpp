// The scanner's output formats, record by record, and the resolving of link
// targets against a page's base.

#include "cli/linkoutput.h"
#include "cli/linkresolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace ardvane {
namespace {

using namespace std::string_literals;

TEST(LinkOutputTest, JsonStringsEscapeQuotesBackslashesAndControls)
{
    const struct
    {
        std::string text;
        // The whole literal with its surrounding quotes, so even an empty text gives two
        // characters.
        std::string json;
    } rows[] = {
        {"plain/path?a=1", R"("plain/path?a=1")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {"\x01\x1f\x7f"s, R"("\u0001\u001f\u007f")"},
        {"nul\0byte"s, R"("nul\u0000byte")"},
        // UTF-8 passes as it is, "/" and "<" too.
        {"Şehir/ü</script>", R"("Şehir/ü</script>")"},
        {"", R"("")"},
    };
    for (const auto &row : rows) {
        // Starts non-empty so that the test fails if the function replaces the string's contents
        // instead of appending to them.
        std::string out = "x";
        AppendJsonString(out, row.text);
        // PrintToString shows control bytes and NUL readably when a row fails.
        EXPECT_EQ(out, "x" + row.json) << testing::PrintToString(row.text);
    }
}

// A comma, a double quote, CR or LF forces quotes around the field, and a quote inside is doubled:
// say "hi" becomes "say ""hi""". Outer spaces, semicolons and apostrophes leave it bare.
TEST(LinkOutputTest, CsvFieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct
    {
        std::string field;
        std::string csv;
    } rows[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"cr\ronly", "\"cr\ronly\""},
        {" spaces kept ", " spaces kept "},
        {"semi;colon'quote", "semi;colon'quote"},
    };
    for (const auto &row : rows) {
        std::string out;
        AppendCsvField(out, row.field);
        EXPECT_EQ(out, row.csv) << testing::PrintToString(row.field);
    }
}

TEST(LinkOutputTest, RecordsHoldEveryFieldInTheirOrder)
{
    // This record has every field set, while the next leaves text and resolved unset, to show how
    // a missing value is written: null in JSON, nothing between the commas in CSV.
    LinkRecord link;
    link.target = "a,\"b\".htm";
    link.text = "One, two";
    link.tag = "a";
    link.attribute = "href";
    link.line = 12;
    link.resolved = "http://h/a,%22b%22.htm";
    LinkRecord image;
    image.target = "javascript:x()";
    image.tag = "img";
    image.attribute = "src";
    image.line = 3;

    std::string json;
    AppendJsonRecord(json, link, true);
    AppendJsonRecord(json, image, true);
    // The last argument decides whether the resolved field is there at all. With true, a record
    // without an address still gets "resolved":null; with false, the key is left out.
    AppendJsonRecord(json, image, false);
    EXPECT_EQ(json, R"j({"target":"a,\"b\".htm","text":"One, two","tag":"a","attribute":"href",)j"
                    R"j("line":12,"resolved":"http://h/a,%22b%22.htm"})j"
                    "\n"
                    R"j({"target":"javascript:x()","text":null,"tag":"img","attribute":"src",)j"
                    R"j("line":3,"resolved":null})j"
                    "\n"
                    R"j({"target":"javascript:x()","text":null,"tag":"img","attribute":"src",)j"
                    R"j("line":3})j"
                    "\n");

    std::string csv;
    AppendCsvHeader(csv, true);
    AppendCsvRecord(csv, link, true);
    AppendCsvRecord(csv, image, true);
    // CSV records end in CRLF, JSON ones in a bare LF. The target is quoted for its comma and has
    // its quotes doubled, but the resolved address needs only the outer quotes, since its own are
    // already %22.
    EXPECT_EQ(csv, "target,text,tag,attribute,line,resolved\r\n"
                   "\"a,\"\"b\"\".htm\",\"One, two\",a,href,12,\"http://h/a,%22b%22.htm\"\r\n"
                   "javascript:x(),,img,src,3,\r\n");
    // Header and records need the same flag, or the rows would have one column more or fewer than
    // the header names.
    std::string plain;
    AppendCsvHeader(plain, false);
    AppendCsvRecord(plain, image, false);
    EXPECT_EQ(plain, "target,text,tag,attribute,line\r\njavascript:x(),,img,src,3\r\n");
}

// What LinkOutput writes, read back from a temporary file.
std::string written(const ScanOptions &options, const std::vector<LinkRecord> &records)
{
    // If no file can be had, the returned sentence matches no expected output, so the caller's
    // comparison fails and shows the cause.
    std::FILE *file = std::tmpfile();
    if (!file)
        return "no temporary file";
    {
        // The inner block ends the output object's life before the file is rewound and closed, so
        // it never outlives the stream it writes to.
        LinkOutput output(file, options);
        for (const LinkRecord &record : records)
            output.add(record);
        output.flush();
    }
    std::string bytes;
    // Besides going back to the start, C requires a repositioning call like this between writing
    // to a stream and reading from it.
    std::rewind(file);
    // An int, not a char, keeps the byte 0xFF distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<char>(c));
    std::fclose(file);
    return bytes;
}

// Duplicates are judged by the address that is printed, so the same records give different results
// with and without absolute.
TEST(LinkOutputTest, UniqueKeepsTheFirstOfEachShownAddress)
{
    // The arguments view string literals, which last for the whole run, so the records can be
    // returned and stored freely.
    const auto record = [](std::string_view target, std::optional<std::string_view> resolved) {
        LinkRecord r;
        r.target = target;
        r.tag = "a";
        r.attribute = "href";
        r.line = 1;
        r.resolved = resolved;
        return r;
    };
    const std::vector<LinkRecord> records = {
        record("a.htm", "http://h/a.htm"),   record("./a.htm", "http://h/a.htm"),
        record("b.htm", "http://h/b.htm"),   record("a.htm", "http://h/a.htm"),
        record("javascript:", std::nullopt), record("javascript:", std::nullopt),
    };
    ScanOptions options;
    options.unique = true;
    // Targets are compared as written: "./a.htm" stays beside "a.htm" although both lead to the
    // same address, and six records give four lines.
    EXPECT_EQ(written(options, records), "a.htm\n./a.htm\nb.htm\njavascript:\n");
    options.absolute = true;
    // Now the resolved addresses are compared, so the first, second and fourth records fall
    // together. A record with no address shows its target instead, and is still told only once.
    EXPECT_EQ(written(options, records), "http://h/a.htm\nhttp://h/b.htm\njavascript:\n");
    options.format = OutputFormat::Csv;
    options.unique = false;
    // The header comes even when there are no records, and it has the resolved column because
    // absolute is still set from above.
    EXPECT_EQ(written(options, {}), "target,text,tag,attribute,line,resolved\r\n");
}

TEST(LinkResolverTest, ResolvesAsBrowsersDoOrSaysThereIsNoAddress)
{
    const struct
    {
        const char *base;
        const char *target;
        // Empty when the target leads to no address that could be fetched or the address is
        // malformed. As an example of a full one, "../../../up" from /dir/page.html leaves /dir/
        // with its first step, and the other two have nothing left to remove, giving /up.
        std::optional<std::string> resolved;
    } rows[] = {
        {"http://h/dir/page.html?q#f", "x.htm", "http://h/dir/x.htm"},
        {"http://h/dir/page.html?q#f", "", "http://h/dir/page.html?q"},
        {"http://h/dir/page.html?q#f", "#top", "http://h/dir/page.html?q#top"},
        {"http://h/dir/page.html", "?p=1", "http://h/dir/page.html?p=1"},
        {"http://h/dir/page.html", "../../../up", "http://h/up"},
        {"http://h/dir/page.html", "./a/./b/../c", "http://h/dir/a/c"},
        {"http://h/dir/page.html", "//other.org/p", "http://other.org/p"},
        {"https://h/", "a b", "https://h/a%20b"},
        {"http://h/", "//münchen.de/ü", "http://xn--mnchen-3ya.de/%C3%BC"},
        {"http://h/", "HTTP://EXAMPLE.org/", "http://example.org/"},
        {"http://h/", "mailto:me@h", "mailto:me@h"},
        // Where RFC 3986 and browsers part, the browsers' way.
        {"http://h/dir/page.html", "..\\x\\y?a\\b", "http://h/x/y?a%5Cb"},
        {"http://h/dir/page.html", "\\\\other.org\\p", "http://other.org/p"},
        {"http://h/dir/page.html", "http:rel", "http://h/dir/rel"},
        {"http://h/", "http://a:80/p", "http://a/p"},
        {"https://h/", "https://a:443/p", "https://a/p"},
        {"https://h/", "http://a:443/p", "http://a:443/p"},
        // Where Qt keeps to RFC 3986 (see README).
        {"http://h/", "/%7Euser", "http://h/~user"},
        {"http://h/", "/100%zz", "http://h/100%25zz"},
        {"http://h/", "//faß.de/", "http://xn--fa-hia.de/"},
        // No address.
        {"http://h/", "javascript:void(0)", std::nullopt},
        {"http://h/", "JavaScript:go()", std::nullopt},
        {"http://h/", "http://exa mple.org/", std::nullopt},
        {"http://h/", "http://[::1/", std::nullopt},
    };
    for (const auto &row : rows) {
        LinkResolver resolver(row.base);
        ASSERT_TRUE(resolver.IsUsable()) << row.base;
        const std::optional<std::string_view> resolved = resolver.Resolve(row.target);
        // The view is copied into a string so that both sides compare as the same optional type,
        // with "no address" as a value of its own.
        EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt, row.resolved)
            << row.base << " + " << row.target;
    }
    // A base must be absolute; a relative or empty one is reported by IsUsable, which callers
    // check before resolving.
    EXPECT_FALSE(LinkResolver("dir/page.html").IsUsable());
    EXPECT_FALSE(LinkResolver("").IsUsable());
    // The second argument is itself resolved against the first: "/base/" starts at the host's root
    // and so replaces /dir/. A base that gives no address yields nullopt.
    EXPECT_EQ(ResolveBase("http://h/dir/", "/base/"), "http://h/base/");
    EXPECT_EQ(ResolveBase("http://h/dir/", "javascript:x"), std::nullopt);
}

} // namespace
} // namespace ardvane
