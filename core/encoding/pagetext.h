#pragma once
// A page's bytes as UTF-8 text to scan, decoded only when they need it: a
// page in UTF-8 is scanned in its own bytes (after its byte-order mark), so
// that the scan does not copy it; a page in any other set is decoded whole
// once. Either way, what the scan takes from the text must go through
// AppendValidUtf8, which copies valid UTF-8 as it is and replaces what a
// UTF-8 page may hold of invalid sequences.
//
//   const PageText page(bytes, contentType, forcedName);
//   scan page.text(); for each target: AppendValidUtf8(out, target);

#include "core/encoding/sniff.h"

#include <string>
#include <string_view>

namespace ardvane {

class PageText
{
public:
    // Finds the character set of `page` as DetectCharset does (same
    // arguments) and decodes the page when it is not in UTF-8. `page` must
    // outlive this object.
    PageText(std::string_view page, std::string_view contentTypeHeader,
             std::string_view forcedName = {});

    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    const CharsetChoice &charset() const { return m_charset; }

    // The text: the page's own bytes after the byte-order mark for UTF-8
    // (possibly with invalid sequences), else the decoded page (valid UTF-8).
    std::string_view text() const;

    // Whether text() is the page's own bytes (nothing was decoded).
    bool isPageItself() const { return m_charset.name == "UTF-8"; }

private:
    std::string_view m_page;
    CharsetChoice m_charset;
    std::string m_decoded;
};

} // namespace ardvane
