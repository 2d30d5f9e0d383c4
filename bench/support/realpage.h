#pragma once
// A page that looks like a real one, made here so that every benchmark that
// reads HTML measures the same bytes on any machine, fresh or not.
//
// Something like a blog or news page: a head with a meta charset, style
// sheets and scripts (whose text compares with '<' and builds "<a href"
// strings that are no links), then articles of long paragraphs with inline
// links and nested inline tags, navigation lists, images with srcset,
// comments (holding "<a href" too), named and numeric character references,
// '&amp;' inside addresses, attributes before the href in double quotes,
// single quotes and none, line breaks inside tags, and CR LF line ends. The
// same size always gives the same bytes.
//
// The maker counts what it wrote, so that a benchmark can tell which lister
// found what: the links a browser follows, and the "<a href" texts that are
// no links.

#include <cstddef>
#include <string>

namespace ardvane::bench {

// What a page holds, counted by its maker.
struct RealisticPageCounts
{
    std::size_t anchors = 0; // href of an a tag
    std::size_t areas = 0;   // href of an area tag
    // "<a href" written inside the text of script and style elements, and
    // inside comments: no links for a browser.
    std::size_t inScriptsAndStyles = 0;
    std::size_t inComments = 0;
};

// Appends the page piece by piece, so that a page of any size can be written
// without holding it whole.
class RealisticPageMaker
{
public:
    // Appends the next piece (the page's head first) to `page`: a few hundred
    // bytes to a few kilobytes.
    void appendPiece(std::string &page);
    // What the pieces appended so far hold.
    const RealisticPageCounts &counts() const { return m_counts; }

private:
    void appendWords(std::string &page, int count);
    unsigned next(unsigned bound);

    unsigned long long m_state = 42;
    unsigned m_piece = 0;
    bool m_headDone = false;
    RealisticPageCounts m_counts;
};

// A page of exactly `size` bytes: the pieces that fit whole, then line ends,
// so that no link is cut in two. `counts`, when given, receives what it holds.
std::string RealisticPage(std::size_t size, RealisticPageCounts *counts = nullptr);

// Writes the same bytes as RealisticPage(size) to `path`, a few megabytes at
// a time. False when the file cannot be written.
bool WriteRealisticPage(const std::string &path, std::size_t size,
                        RealisticPageCounts *counts = nullptr);

} // namespace ardvane::bench
