#pragma once
// The link scan of htmllinks.h over a page that comes in pieces: from a
// file or a pipe read into a buffer that stays small and hot in the cache,
// instead of a whole page mapped or copied into fresh memory.
//
// For every way of cutting a page into pieces, the finds (every field,
// offsets and lines counted in the whole page) and the summary are exactly
// those of ScanHtmlLinks on the whole page, in the same order. A construct
// that a piece's end cuts off (a tag, a comment, the end tag of raw text)
// waits in the buffer for the bytes that decide it; it is read again only
// once the bytes after its start have doubled, so time stays linear in the
// page size for pieces of any size. The buffer keeps its fixed size (256 KB
// by default) while no construct waits that is longer than that; a longer
// one grows it to a few times its own length.

#include "core/html/htmllinks.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace ardvane {

namespace html {
class StreamScanner;
}

class HtmlLinkStream
{
public:
    // Big enough that a read() or a run costs little beside the bytes it
    // brings, small enough to stay in the cache.
    static constexpr std::size_t kBufferSize = 256 * 1024;

    // `options.linkText` must be false (std::invalid_argument otherwise): a
    // link text can run to the page's end, which a stream does not keep.
    // Scan the whole page with ScanHtmlLinks for link texts. `bufferSize` is
    // the buffer's fixed size.
    HtmlLinkStream(const HtmlLinkOptions &options, HtmlLinkHandler onLink,
                   std::size_t bufferSize = kBufferSize);
    ~HtmlLinkStream();
    HtmlLinkStream(const HtmlLinkStream &) = delete;
    HtmlLinkStream &operator=(const HtmlLinkStream &) = delete;

    // Room for at least `minimum` (and at least one) more bytes after those
    // buffered, for the caller to read the page's next bytes into. Valid up
    // to the next call of any other member.
    std::span<char> Space(std::size_t minimum);
    // The first `bytes` bytes of the last Space() now hold the page's next
    // bytes (std::invalid_argument when more than it gave). Whatever they
    // decide is reported now, unless a construct that waits has not grown
    // enough yet to be read again.
    void Commit(std::size_t bytes);
    // Copies `bytes` in (as Space and Commit, in pieces of at most the
    // buffer's fixed size).
    void Feed(std::string_view bytes);
    // The page ended after the bytes given: reports what is left and returns
    // the summary. Nothing may be given after it (std::logic_error).
    HtmlScanSummary Finish();

    // True when the page given so far could end here with nothing cut off:
    // every byte given is decided (the bytes that wait are read once more,
    // as if more may come) and the tokenizer is in the data state, no tag,
    // comment, raw text or plaintext open. The bytes that follow, scanned as
    // a page of their own from the data state, then give exactly the finds
    // this stream would give of them, their offsets counted from here (lines
    // and the first base href aside). The stream stays open.
    bool AtDataBoundary();

    // An exception from the handler leaves through the call that made the
    // find; the stream must not be used after it.

private:
    void scan(bool final);
    void checkOpen() const;

    HtmlLinkHandler m_onLink;
    HtmlScanSummary m_summary;
    std::unique_ptr<html::StreamScanner> m_scanner;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_bufferSize;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;    // bytes in the buffer
    std::size_t m_resume = 0;  // where the next run reads on; all before it is read
    std::size_t m_retryAt = 1; // run again once m_size reaches this
    std::size_t m_offered = 0; // the size of the last Space()
    bool m_finished = false;
};

// Reads `fd` to its end in pieces into one HtmlLinkStream and returns its
// summary. A failed read() throws std::system_error with its errno; EINTR
// is retried. The descriptor stays open.
HtmlScanSummary ScanHtmlLinksFrom(int fd, const HtmlLinkOptions &options,
                                  const HtmlLinkHandler &onLink);

} // namespace ardvane
