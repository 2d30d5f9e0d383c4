#include "core/html/parallelscan.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ardvane {

namespace {

constexpr std::uint64_t kPageEnd = std::numeric_limits<std::uint64_t>::max();

// How far past the middle a tag is looked for; a page without one there is
// scanned by one thread.
constexpr std::uint64_t kSplitSearch = 256 * 1024;

// Reads the page from `from` up to `to` (or its end) into `stream`, a piece
// at a time, stopping early when `stop` is requested. Returns where reading
// stopped.
std::uint64_t feed(HtmlLinkStream &stream, const HtmlPageReader &read, std::uint64_t from,
                   std::uint64_t to, std::size_t pieceSize, std::stop_token stop = {})
{
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    while (from < to && !stop.stop_requested()) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, to - from));
        const std::span<char> space = stream.Space(want);
        const std::size_t got = read(space.first(std::min(space.size(), want)), from);
        if (got == 0)
            break;
        stream.Commit(got);
        from += got;
    }
    return from;
}

// The first "<" followed by an ASCII letter from `from` on: where a tag
// most likely starts in the data state.
std::optional<std::uint64_t> findSplit(const HtmlPageReader &read, std::uint64_t from)
{
    char buffer[4096];
    bool afterLt = false; // the byte before `from` was a "<"
    for (std::uint64_t at = from; at < from + kSplitSearch;) {
        const std::size_t got = read(buffer, at);
        if (got == 0)
            return std::nullopt;
        for (std::size_t k = 0; k < got; ++k) {
            const unsigned char c = static_cast<unsigned char>(buffer[k]);
            if (afterLt && ((c | 0x20u) >= 'a' && (c | 0x20u) <= 'z'))
                return at + k - 1;
            afterLt = c == '<';
        }
        at += got;
    }
    return std::nullopt;
}

// The second part's scan, from the split to the page's end, run in the
// second thread. Its finds are copied: the views of a find die with the
// handler's call.
class SecondPart
{
public:
    SecondPart(const HtmlPageReader &read, std::uint64_t split, const HtmlLinkOptions &options,
               std::size_t pieceSize)
        : m_read(read), m_split(split), m_options(options), m_pieceSize(pieceSize)
    {}

    void run(std::stop_token stop)
    {
        try {
            HtmlLinkStream stream(m_options, [this](const HtmlLink &link) { keep(link); });
            m_end = feed(stream, m_read, m_split, kPageEnd, m_pieceSize, stop);
            if (!stop.stop_requested())
                m_summary = stream.Finish();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    // After the thread ended: reports the finds to `onLink` as the page's,
    // and adds the summary to `summary`. Throws what the thread met.
    void report(const HtmlLinkHandler &onLink, HtmlScanSummary &summary) const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        const std::vector<HtmlLinkAttribute> &table = HtmlLinkTable();
        const std::string_view targets = m_targets;
        HtmlLink link;
        std::size_t begin = 0;
        for (const Kept &kept : m_kept) {
            link.target = targets.substr(begin, kept.targetEnd - begin);
            link.tag = table[kept.row].tag;
            link.attribute = table[kept.row].attribute;
            link.row = kept.row;
            link.offset = static_cast<std::size_t>(m_split + kept.offset);
            begin = kept.targetEnd;
            onLink(link);
        }
        summary.links += m_summary.links;
        if (!summary.baseHref)
            summary.baseHref = m_summary.baseHref;
    }

    std::uint64_t end() const { return m_end; }

private:
    struct Kept
    {
        std::size_t targetEnd; // in m_targets, where the next one begins
        std::size_t row;
        std::size_t offset; // from the split
    };

    void keep(const HtmlLink &link)
    {
        m_targets.append(link.target);
        m_kept.push_back({m_targets.size(), link.row, link.offset});
    }

    const HtmlPageReader &m_read;
    const std::uint64_t m_split;
    const HtmlLinkOptions &m_options;
    const std::size_t m_pieceSize;
    std::string m_targets; // the targets, one after another
    std::vector<Kept> m_kept;
    HtmlScanSummary m_summary;
    std::uint64_t m_end = 0;
    std::exception_ptr m_failure;
};

} // namespace

ParallelScanResult ScanHtmlLinksInParallel(const HtmlPageReader &read, std::uint64_t size,
                                           const HtmlLinkOptions &options,
                                           const HtmlLinkHandler &onLink,
                                           const ParallelScanTuning &tuning)
{
    HtmlLinkStream first(options, onLink);
    ParallelScanResult result;
    std::optional<std::uint64_t> split;
    // Lines are counted from the page's start, which the second part lacks.
    if (size >= tuning.minimumSize && !options.lineNumbers)
        split = tuning.split ? std::min(*tuning.split, size) : findSplit(read, size / 2);
    if (!split) {
        result.pageBytes = feed(first, read, 0, kPageEnd, tuning.pieceSize);
        result.summary = first.Finish();
        return result;
    }

    SecondPart second(read, *split, options, tuning.pieceSize);
    // Should anything leave before the join below, the thread is told to
    // stop and joined as it goes.
    std::jthread thread([&second](std::stop_token stop) { second.run(stop); });
    const std::uint64_t reached = feed(first, read, 0, *split, tuning.pieceSize);
    if (reached == *split && first.AtDataBoundary()) {
        thread.join();
        result.summary = first.Finish();
        second.report(onLink, result.summary);
        result.pageBytes = second.end();
        result.secondPart = split;
        return result;
    }
    // Something spans the split (or the page ended before it): the second
    // part's finds are not the page's.
    thread.request_stop();
    thread.join();
    result.pageBytes =
        reached == *split ? feed(first, read, reached, kPageEnd, tuning.pieceSize) : reached;
    result.summary = first.Finish();
    return result;
}

} // namespace ardvane
