// Prints the finds of ScanHtmlLinks for each page named on the command line,
// in a form that tests/html/reference_test.py reads:
//
//   page PATH
//   link TAG ATTRIBUTE LINE TARGET TEXT     (TARGET and TEXT in hex, TEXT "-" when absent)
//   base HREF                               (hex; only when the page has one)
//   end COUNT
//
//   html_links_dump [--all] [--text] PAGE...
//     --all   every row of the link table, not only a href and area href
//     --text  with the link texts of the anchors

#include "core/html/htmllinks.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    ardvane::HtmlLinkOptions options;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        const std::string_view flag = argv[first];
        if (flag == "--all") {
            options.selection = ardvane::HtmlLinkSelection::All();
        } else if (flag == "--text") {
            options.linkText = true;
        } else {
            std::fprintf(stderr, "html_links_dump: unknown option %s\n", argv[first]);
            return 2;
        }
    }
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "html_links_dump: cannot read %s\n", argv[i]);
            return 2;
        }
        const std::string page((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::string out = "page " + std::string(argv[i]) + "\n";
        const ardvane::HtmlScanSummary summary =
            ardvane::ScanHtmlLinks(page, options, [&](const ardvane::HtmlLink &link) {
                out += "link " + std::string(link.tag) + " " + std::string(link.attribute) + " " +
                       std::to_string(link.line) + " " + hex(link.target) + " " +
                       (link.text ? hex(*link.text) : std::string("-")) + "\n";
            });
        if (summary.baseHref)
            out += "base " + hex(*summary.baseHref) + "\n";
        out += "end " + std::to_string(summary.links) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}
