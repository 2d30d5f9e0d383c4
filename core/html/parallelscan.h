#pragma once
// The link scan of a large page that can be read anywhere (a regular file),
// on two cores: while the calling thread scans the page's first half, a
// second thread scans the second half from a likely tag on, as if a page
// started there. When the first half's scan ends at that point in the data
// state, nothing spans it and the second half's finds are the whole page's;
// else they are dropped and the first thread reads on alone. Either way the
// finds and the summary are exactly those of ScanHtmlLinks on the whole
// page, in the same order.

#include "core/html/htmllinks.h"
#include "core/html/htmllinkstream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ardvane {

// Reads the page's bytes from `offset` on into `into`: as many as one read
// gives (at least one unless the page ends), 0 at the page's end. Throws
// when the read fails. Called from two threads at once.
using HtmlPageReader = std::function<std::size_t(std::span<char> into, std::uint64_t offset)>;

struct ParallelScanTuning
{
    // A smaller page is scanned by the calling thread alone: a second
    // thread costs more than it saves.
    std::uint64_t minimumSize = 4 * 1024 * 1024;
    // Where the second part starts (clipped to the page), instead of the
    // first "<" + ASCII letter from the middle on.
    std::optional<std::uint64_t> split;
    // The most bytes one read asks for; each part's buffer holds two reads'
    // worth, small enough that the two parts' buffers share the cache.
    std::size_t pieceSize = HtmlLinkStream::kBufferSize / 2;
};

struct ParallelScanResult
{
    HtmlScanSummary summary;
    std::uint64_t pageBytes = 0; // the bytes read up to the page's end
    // Where the second thread's part began, when its finds were used.
    std::optional<std::uint64_t> secondPart;
};

// Scans the page that `read` gives, of about `size` bytes (the end is where
// a read gives 0), calling `onLink` in the calling thread, in order. Uses a
// second thread only for a page of at least `tuning.minimumSize` bytes and
// options without link texts and line numbers. Throws std::invalid_argument
// for `options.linkText` (as HtmlLinkStream). Lets through an exception from
// `onLink` or from a read of the part it uses; the second thread has ended
// by the time anything leaves.
ParallelScanResult ScanHtmlLinksInParallel(const HtmlPageReader &read, std::uint64_t size,
                                           const HtmlLinkOptions &options,
                                           const HtmlLinkHandler &onLink,
                                           const ParallelScanTuning &tuning = {});

} // namespace ardvane
