#pragma once
// The page of an HTML-mode scan, held whole in memory as its bytes: a
// fetched page's body, or a file's bytes (a regular file mapped where it
// lies), so that the link extractor (core/html) reads it in one pass. See
// LoadHtmlPage (htmlscan.h) and LoadHtmlFile (filescan.h).

#include "core/base/mappedfile.h"
#include "scan/scanoutcome.h"

#include <memory>
#include <string>
#include <string_view>

namespace ardvane {

struct HtmlPageRequest;

// The name that reads standard input instead of a file.
inline constexpr std::string_view kStandardInputName = "-";

class HtmlPage
{
public:
    // What became of the fetch (for a file: the path, no failure, no status).
    ScanOutcome outcome;

    // The page's bytes, all of them (NUL bytes included); empty when the
    // fetch failed. Valid while the page lives.
    std::string_view Bytes() const { return m_file ? m_file->Bytes() : m_body; }

private:
    friend HtmlPage LoadHtmlPage(const HtmlPageRequest &request);
    friend HtmlPage LoadHtmlFile(const std::string &page);
    std::string m_body;                 // a fetched page
    std::unique_ptr<MappedFile> m_file; // a file's page, mapped where it lies
};

} // namespace ardvane
