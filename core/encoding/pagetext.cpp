/*
 * Settles a page's character set on construction and, unless it is UTF-8, the decoded text that
 * text() then views.
 */
#include "core/encoding/pagetext.h"

#include "core/encoding/decode.h"

namespace ardvane {

PageText::PageText(std::string_view page, std::string_view contentTypeHeader,
                   std::string_view forcedName)
    : m_page(page), m_charset(DetectCharset(page, contentTypeHeader, forcedName))
{
    // Needs m_charset already set, since isPageItself() reads it.
    if (!isPageItself())
        m_decoded = DecodeToUtf8(page.substr(m_charset.bomLength), m_charset.name);
}

std::string_view PageText::text() const
{
    if (isPageItself())
        return m_page.substr(m_charset.bomLength);
    return m_decoded;
}

} // namespace ardvane
