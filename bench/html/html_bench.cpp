// Figures for the HTML link extractor, each beside a memchr pass over the
// same bytes measured in the same run: a realistic page of 64 MB (with and
// without link texts and the extra tags), the same kind of page at 1, 10 and
// 100 MB to show that time grows with size alone, pages of the shapes that
// make a careless tokenizer slow, and the memory a scan takes beyond the page.

#include "bench/support/besttime.h"

#include "core/html/htmllinks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace ardvane;

namespace {

constexpr std::size_t kMegabyte = 1u << 20;
constexpr std::size_t kRealisticSize = 64 * kMegabyte;
constexpr std::size_t kShapeSize = 32 * kMegabyte;
constexpr int kRepeats = 3; // best of

// Seconds of the fastest of kRepeats runs.
double bestSeconds(const std::function<void()> &work, int repeats = kRepeats)
{
    return ardvane::bench::bestSeconds(work, repeats);
}

double mbPerSecond(std::size_t bytes, double seconds)
{
    return static_cast<double>(bytes) / seconds / 1e6;
}

// A small deterministic generator, so that every run measures the same page.
class Random
{
public:
    unsigned next(unsigned bound)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }

private:
    unsigned long long m_state = 42;
};

const char *const kWords[] = {"river",  "the",  "light", "was",   "soft",  "and",  "we",
                              "walked", "down", "to",    "water", "at",    "dawn", "while",
                              "birds",  "sang", "über",  "café",  "naïve", "—"};

void appendWords(std::string &page, Random &random, int count)
{
    for (int i = 0; i < count; ++i) {
        page += kWords[random.next(sizeof kWords / sizeof kWords[0])];
        page += random.next(12) == 0 ? "&nbsp;" : " ";
    }
}

// Something like a blog or news page: a head with styles and scripts, then
// articles of long paragraphs with inline links, navigation lists, images
// with srcset, comments, entities, attributes before the href in both
// quote styles, and CR LF line ends.
std::string realisticPage(std::size_t size)
{
    Random random;
    std::string page;
    page.reserve(size + 8192);
    page += "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">\r\n"
            "<title>Example &mdash; News</title>\r\n";
    for (unsigned n = 0; page.size() < size; ++n) {
        switch (n % 8) {
        case 0:
            page += "<link rel=\"stylesheet\" href=\"/css/site.css?v=" + std::to_string(n) +
                    "&amp;t=1\">\r\n<style>\r\n.nav a[href^='http']::after { content: '\\2197'; }"
                    "\r\n.hero { background: url(\"/img/hero.jpg\"); margin: 0 auto; }\r\n"
                    "p > a:hover { color: #c00; }\r\n</style>\r\n";
            break;
        case 1:
            page += "<script>\r\n  window.dataLayer = window.dataLayer || [];\r\n"
                    "  function track(u) { if (u.indexOf('<a') < 0 && u.length > 0) "
                    "{ send(\"/t?u=\" + encodeURIComponent(u)); } }\r\n"
                    "  for (var i = 0; i < 10; i++) { if (i<3) track('x' + i); }\r\n"
                    "  document.write('<a href=\"/from-script\">x</a>');\r\n</script>\r\n";
            break;
        case 2:
            page += "<nav class=\"top\"><ul>\r\n";
            for (int i = 0; i < 8; ++i) {
                page += "  <li class=\"nav-item\"><a class=\"nav-link\" id=\"nav" +
                        std::to_string(i) + "\" data-track='nav' href=\"/section/" +
                        std::to_string(n + i) + "/\" title=\"Section " + std::to_string(i) +
                        "\">Section " + std::to_string(i) + "</a></li>\r\n";
            }
            page += "</ul></nav>\r\n";
            break;
        case 3:
        case 4:
        case 5:
            page += "<article class=\"post\" data-id=\"" + std::to_string(n) + "\">\r\n<h2>";
            appendWords(page, random, 6);
            page += "</h2>\r\n<p>";
            for (int i = 0; i < 6; ++i) {
                appendWords(page, random, 40 + static_cast<int>(random.next(60)));
                if (i % 2 == 0) {
                    page += "<a href=\"https://example.org/story/" + std::to_string(n * 7 + i) +
                            "?ref=home&amp;page=" + std::to_string(i) + "\">";
                } else {
                    page += "<a rel='nofollow' target='_blank' href='http://other.example.com/" +
                            std::to_string(n) + "/" + std::to_string(i) + ".html'>";
                }
                appendWords(page, random, 3);
                page += "</a> &mdash; <em>";
                appendWords(page, random, 4);
                page += "</em>\r\n";
            }
            page += "</p>\r\n</article>\r\n";
            break;
        case 6:
            page += "<!-- teaser " + std::to_string(n) +
                    " <a href=\"/hidden\"> -->\r\n<figure><img class=\"wide\" loading=\"lazy\" "
                    "src=\"/img/" +
                    std::to_string(n) + "-800.jpg\" srcset=\"/img/" + std::to_string(n) +
                    "-400.jpg 400w, /img/" + std::to_string(n) +
                    "-800.jpg 800w\" alt=\"A photo &amp; its caption\" width=\"800\" "
                    "height=\"600\"><figcaption>";
            appendWords(page, random, 12);
            page += "</figcaption></figure>\r\n";
            break;
        default:
            page += "<div class=\"footer-links\" style=\"display:flex;gap:1em\">"
                    "<a href=/about>About</a> &middot; <a href=/contact>Contact</a> &middot; "
                    "<area shape=rect coords=\"0,0,10,10\" href=\"/map\"></div>\r\n";
            break;
        }
    }
    page.resize(size);
    return page;
}

std::string repeated(const std::string &piece, std::size_t size)
{
    std::string page;
    page.reserve(size + piece.size());
    while (page.size() < size)
        page += piece;
    page.resize(size);
    return page;
}

double memchrSeconds(const std::string &page)
{
    volatile std::size_t sink = 0;
    return bestSeconds([&] {
        const void *hit = std::memchr(page.data(), '\x01', page.size());
        sink = sink + (hit != nullptr);
    });
}

double scanSeconds(const std::string &page, const HtmlLinkOptions &options, std::size_t &finds)
{
    std::size_t count = 0;
    volatile std::size_t bytes = 0; // every target is looked at, as a consumer would
    const double seconds = bestSeconds([&] {
        count = 0;
        ScanHtmlLinks(page, options, [&](const HtmlLink &link) {
            ++count;
            bytes = bytes + link.target.size();
        });
    });
    finds = count;
    return seconds;
}

void benchPage(const char *name, const std::string &page, const HtmlLinkOptions &options = {})
{
    std::size_t finds = 0;
    const double scan = scanSeconds(page, options, finds);
    const double reference = memchrSeconds(page);
    std::printf("%-30s %4zu MB, %9zu finds: %7.0f MB/s  (memchr %6.0f MB/s, %5.1f%%)\n", name,
                page.size() / kMegabyte, finds, mbPerSecond(page.size(), scan),
                mbPerSecond(page.size(), reference), 100.0 * reference / scan);
}

std::size_t statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::strlen(field)));
    }
    return 0;
}

// The peak resident memory during a scan beyond what was resident before it
// (the page included); the peak is reset through /proc/self/clear_refs.
void benchMemory(const std::string &page)
{
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    options.linkText = true;
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusKb("VmRSS:");
    std::size_t finds = 0;
    ScanHtmlLinks(page, options, [&](const HtmlLink &) { ++finds; });
    const std::size_t peak = statusKb("VmHWM:");
    std::printf("memory beyond the page during a scan (%zu MB, all tags, link texts): %zu KB\n",
                page.size() / kMegabyte, peak > before ? peak - before : 0);
}

} // namespace

int main()
{
    std::printf("HTML link extractor (best of %d; %% = share of memchr's speed)\n", kRepeats);
    {
        const std::string page = realisticPage(kRealisticSize);
        benchPage("realistic", page);
        HtmlLinkOptions all;
        all.selection = HtmlLinkSelection::All();
        benchPage("realistic, all tags", page, all);
        all.linkText = true;
        benchPage("realistic, all tags + texts", page, all);
        benchMemory(page);
    }
    for (const std::size_t megabytes : {1, 10, 100}) {
        const std::string page = realisticPage(megabytes * kMegabyte);
        const std::string name = "realistic " + std::to_string(megabytes) + " MB";
        benchPage(name.c_str(), page);
    }
    benchPage("all '<'", std::string(kShapeSize, '<'));
    benchPage("tiny tags <a href=x>", repeated("<a href=x>", kShapeSize));
    benchPage("tiny tags <b>", repeated("<b>", kShapeSize));
    benchPage("unclosed comment", "<!--" + repeated("- > -- <a href=x>", kShapeSize));
    benchPage("unclosed script", "<script>" + repeated("</scrip <!-- <script> -->", kShapeSize));
    benchPage("huge attribute value", "<a href=\"" + repeated("x&amp;", kShapeSize) + "\">");
    benchPage("unclosed tag", "<a " + repeated("b=c ", kShapeSize));
    {
        HtmlLinkOptions texts;
        texts.linkText = true;
        benchPage("unclosed anchors + texts", repeated("<a href=x>text ", kShapeSize), texts);
    }
    return 0;
}
