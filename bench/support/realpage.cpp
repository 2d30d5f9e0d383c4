/*
 * Generates HTML from a seeded generator and counts the links and look-alikes as it writes them.
 * appendPiece() emits the head once and then goes round eight kinds of piece, drawing words and
 * lengths from next(), so the bytes depend on the order of the draws as well as on the seed.
 * fill() packs whole pieces into a block and pads the end of the page. RealisticPage() calls it
 * once, WriteRealisticPage() once per block with the same maker.
 */
#include "bench/support/realpage.h"

#include <fstream>

namespace ardvane::bench {

namespace {

// The length of this list is the bound of a draw in appendWords(), so adding or removing a word
// changes the generated text and where later pieces fall.
const char *const kWords[] = {"river",  "the",  "light", "was",   "soft",  "and",  "we",
                              "walked", "down", "to",    "water", "at",    "dawn", "while",
                              "birds",  "sang", "über",  "café",  "naïve", "—"};

} // namespace

// A small deterministic generator, so that every run measures the same page.
unsigned RealisticPageMaker::next(unsigned bound)
{
    // The unsigned product wraps, which is well defined. The low bits of such a generator repeat
    // after short periods, so the upper ones are used. The result lies in 0 to bound - 1, and
    // bound must not be zero.
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((m_state >> 33) % bound);
}

void RealisticPageMaker::appendWords(std::string &page, int count)
{
    for (int i = 0; i < count; ++i) {
        // Two draws per word, first the word and then its separator; separate statements keep that
        // order fixed.
        page += kWords[next(sizeof kWords / sizeof kWords[0])];
        page += next(12) == 0 ? "&nbsp;" : " ";
    }
}

void RealisticPageMaker::appendPiece(std::string &page)
{
    // The head takes no number, so the piece after it is number 0, a style sheet.
    if (!m_headDone) {
        m_headDone = true;
        page += "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">\r\n"
                "<title>Example &mdash; News</title>\r\n";
        return;
    }
    const unsigned n = m_piece++;
    const std::string id = std::to_string(n);
    // One round of eight adds 28 anchors (8 in the navigation, 3 times 6 in articles, 2 in the
    // footer), 1 area, 2 look-alikes in style and script text and 1 in a comment. The counts are
    // written by hand, so a change to a case's markup needs the same change there.
    switch (n % 8) {
    case 0:
        // A style sheet whose text holds '<' and a commented-out anchor.
        page += "<link rel=\"stylesheet\" href=\"/css/site.css?v=" + id +
                "&amp;t=1\">\r\n<style>\r\n.nav a[href^='http']::after { content: '\\2197'; }"
                "\r\n.hero { background: url(\"/img/hero.jpg\"); margin: 0 auto; }\r\n"
                "p > a:hover { color: #c00; }\r\n/* <a href=\"/from-style\"> a<b */\r\n"
                ".quote::before { content: \"<\"; }\r\n</style>\r\n";
        ++m_counts.inScriptsAndStyles;
        break;
    case 1:
        // A script that compares with '<' and writes markup in strings.
        page += "<script>\r\n  window.dataLayer = window.dataLayer || [];\r\n"
                "  function track(u) { if (u.indexOf('<a') < 0 && u.length > 0) "
                "{ send(\"/t?u=\" + encodeURIComponent(u)); } }\r\n"
                "  for (var i = 0; i < 10; i++) { if (i<3) track('x' + i); }\r\n"
                "  document.write('<a href=\"/from-script\">x</a>');\r\n</script>\r\n";
        ++m_counts.inScriptsAndStyles;
        break;
    case 2:
        // Attributes before the href, and every other tag broken over lines.
        page += "<nav class=\"top\"><ul>\r\n";
        for (int i = 0; i < 8; ++i) {
            const std::string item = std::to_string(i);
            const char *gap = i % 2 ? "\r\n     " : " ";
            // The section numbers run from n to n + 7 and the next navigation comes eight pieces
            // later, so they do not overlap: piece 2 links sections 2 to 9, piece 10 links 10 to
            // 17.
            page += "  <li class=\"nav-item\"><a class=\"nav-link\"" + std::string(gap) +
                    "id=\"nav" + item + "\" data-track='nav'" + gap + "href=\"/section/" +
                    std::to_string(n + i) + "/\" title=\"Section " + item + "\">Section " + item +
                    "</a></li>\r\n";
        }
        page += "</ul></nav>\r\n";
        m_counts.anchors += 8;
        break;
    case 3:
    case 4:
    case 5:
        // Long paragraphs with inline links in both quotes, nested inline
        // tags inside them, and numeric character references.
        page += "<article class=\"post\" data-id=\"" + id + "\">\r\n<h2>";
        appendWords(page, 6);
        page += "</h2>\r\n<p>";
        for (int i = 0; i < 6; ++i) {
            // 40 to 99 words lead up to each link.
            appendWords(page, 40 + static_cast<int>(next(60)));
            if (i % 2 == 0) {
                page += "<a href=\"https://example.org/story/" + std::to_string(n * 7 + i) +
                        "?ref=home&amp;page=" + std::to_string(i) + "\">";
            } else {
                page += "<a rel='nofollow' target='_blank' href='http://other.example.com/" + id +
                        "/" + std::to_string(i) + ".html'>";
            }
            if (i == 3) {
                page += "<strong><em>";
                appendWords(page, 3);
                page += "</em> &#8220;quoted&#x201D;</strong>";
            } else {
                appendWords(page, 3);
            }
            page += "</a> &mdash; <em>";
            appendWords(page, 4);
            page += "</em>\r\n";
        }
        page += "</p>\r\n</article>\r\n";
        m_counts.anchors += 6;
        break;
    case 6:
        page += "<!-- teaser " + id +
                " <a href=\"/hidden\"> -->\r\n<figure><img class=\"wide\" loading=\"lazy\" "
                "src=\"/img/" +
                id + "-800.jpg\" srcset=\"/img/" + id + "-400.jpg 400w, /img/" + id +
                "-800.jpg 800w\" alt=\"A photo &amp; its caption\" width=\"800\" "
                "height=\"600\"><figcaption>";
        appendWords(page, 12);
        page += "</figcaption></figure>\r\n";
        ++m_counts.inComments;
        break;
    default:
        // Unquoted values, and an image map's area.
        page += "<div class=\"footer-links\" style=\"display:flex;gap:1em\">"
                "<a href=/about>About</a> &middot; <a href=/contact>Contact</a> &middot; "
                "<area shape=rect coords=\"0,0,10,10\" href=\"/map\"></div>\r\n";
        m_counts.anchors += 2;
        ++m_counts.areas;
        break;
    }
}

namespace {

// Appends whole pieces to `block` while they fit in `room` bytes, then line
// ends up to `room`; true when the page is complete.
bool fill(std::string &block, std::size_t room, std::size_t blockSize, RealisticPageMaker &maker,
          RealisticPageCounts &counts)
{
    // blockSize is a soft limit, tested before a piece is appended, so a block may pass it by part
    // of a piece; room is never passed.
    while (block.size() < blockSize) {
        const std::size_t before = block.size();
        maker.appendPiece(block);
        if (block.size() > room) {
            // With 900 bytes in the block, a room of 1000 and a piece of 300, the block goes back
            // to 900 and gets 100 line ends. The maker has already counted the dropped piece,
            // which is why counts is copied only once a piece has fitted.
            block.resize(before);
            block.append(room - before, '\n');
            return true;
        }
        counts = maker.counts();
        if (block.size() == room)
            return true;
    }
    return false;
}

} // namespace

std::string RealisticPage(std::size_t size, RealisticPageCounts *counts)
{
    RealisticPageMaker maker;
    RealisticPageCounts counted;
    std::string page;
    // The extra space is for the last piece, which is appended before it proves too long.
    page.reserve(size + 8192);
    fill(page, size, size, maker, counted);
    if (counts != nullptr)
        *counts = counted;
    return page;
}

bool WriteRealisticPage(const std::string &path, std::size_t size, RealisticPageCounts *counts)
{
    constexpr std::size_t kBlock = 4u << 20;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    RealisticPageMaker maker;
    RealisticPageCounts counted;
    std::string block;
    for (std::size_t written = 0; file && written < size;) {
        // The room shrinks by what is written and the maker keeps its state, so a block border
        // falls between two pieces and leaves no trace in the file.
        fill(block, size - written, kBlock, maker, counted);
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
        block.clear();
    }
    // Closing flushes what is still buffered and a failure there marks the stream, so the result
    // is read afterwards.
    file.close();
    if (counts != nullptr)
        *counts = counted;
    return bool(file);
}

} // namespace ardvane::bench
