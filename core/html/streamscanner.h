#pragma once
// The tokenizer and the link sink of an HtmlLinkStream, behind a narrow
// interface so that the stream's buffering does not see the tokenizer's
// template. Internal to the html library.

#include "core/html/htmllinks.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace ardvane::html {

class StreamScanner
{
public:
    // `onLink` must outlive the scanner; `summary` is filled in as finds come.
    static std::unique_ptr<StreamScanner>
    Make(const HtmlLinkOptions &options, const HtmlLinkHandler &onLink, HtmlScanSummary &summary);
    virtual ~StreamScanner() = default;

    // Reads `window` from `from` on, reporting the finds it decides; the
    // window's bytes are the page's from where the previous window's first
    // Drop()ped bytes end, and it holds at least the previous one's unread
    // bytes. Returns the index from which the next run must go on (the
    // window's size when `final`).
    virtual std::size_t Run(std::string_view window, std::size_t from, bool final) = 0;

    // The first `count` bytes of the last window go before the next run.
    // `count` is less than the window's size, or 0.
    virtual void Drop(std::size_t count) = 0;

    // True when the tokenizer is in the data state after the last run.
    virtual bool InDataState() const = 0;
};

} // namespace ardvane::html
