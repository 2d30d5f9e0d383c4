#include "core/html/parallelscan.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stop_token>
#include <string_view>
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

// Writes `value` at `at` in 7-bit groups, low first, the high bit marking
// that more follow; returns the byte after them.
char *putVarint(char *at, std::uint64_t value)
{
    while (value >= 0x80) {
        *at++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

const char *getVarint(const char *at, std::uint64_t &value)
{
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return at;
    }
}

// The finds a thread keeps for later: records of (offset after the previous
// find's, row, target size, target bytes) one after another in blocks of
// fresh memory, asked for in huge pages. Fresh memory costs a page fault per
// page touched, and in small pages the faults for a few MB of targets would
// cost about as much as the scan of the part saves; blocks, unlike a
// growing buffer, are never copied, and the records are kept short.
class FindLog
{
public:
    FindLog() = default;
    FindLog(const FindLog &) = delete;
    FindLog &operator=(const FindLog &) = delete;
    ~FindLog()
    {
        for (const Block &block : m_blocks)
            ::munmap(block.data, block.size);
    }

    // `offset` is at least the previous one's: finds come in page order.
    void add(std::uint64_t offset, std::size_t row, std::string_view target)
    {
        const std::size_t bytes = kLongestHeader + target.size();
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes)
            addBlock(bytes);
        Block &block = m_blocks.back();
        char *at = putVarint(block.data + block.used, offset - m_lastOffset);
        *at++ = static_cast<char>(row);
        at = putVarint(at, target.size());
        if (!target.empty())
            std::memcpy(at, target.data(), target.size());
        block.used = static_cast<std::size_t>(at + target.size() - block.data);
        m_lastOffset = offset;
    }

    // Calls `visit(offset, row, target)` for each record, in order.
    template <class Visit> void forEach(Visit &&visit) const
    {
        std::uint64_t offset = 0;
        for (const Block &block : m_blocks) {
            for (const char *at = block.data; at < block.data + block.used;) {
                std::uint64_t step, size;
                at = getVarint(at, step);
                const auto row = static_cast<unsigned char>(*at++);
                at = getVarint(at, size);
                offset += step;
                visit(offset, std::size_t{row},
                      std::string_view(at, static_cast<std::size_t>(size)));
                at += size;
            }
        }
    }

private:
    static constexpr std::size_t kLongestHeader = 10 + 1 + 10;
    static constexpr std::size_t kHugePage = 2 * 1024 * 1024;

    struct Block
    {
        char *data;
        std::size_t size;
        std::size_t used;
    };

    void addBlock(std::size_t bytes)
    {
        const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        m_blocks.reserve(m_blocks.size() + 1); // no mapping is lost to a failed push
        // A huge page more, so that the block can start where one starts.
        void *mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        char *begin = static_cast<char *>(mapped);
        // The bytes around the aligned block go back, so that each block is
        // one mapping.
        const std::size_t lead =
            (kHugePage - reinterpret_cast<std::uintptr_t>(begin) % kHugePage) % kHugePage;
        if (lead > 0)
            ::munmap(begin, lead);
        ::munmap(begin + lead + size, kHugePage - lead);
        char *aligned = begin + lead;
        ::madvise(aligned, size, MADV_HUGEPAGE); // a hint: small pages will do
        m_blocks.push_back({aligned, size, 0});
    }

    std::vector<Block> m_blocks;
    std::uint64_t m_lastOffset = 0;
};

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
            HtmlLinkStream stream(
                m_options,
                [this](const HtmlLink &link) {
                    m_finds.add(m_split + link.offset, link.row, link.target);
                },
                2 * m_pieceSize);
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
        HtmlLink link;
        m_finds.forEach([&](std::uint64_t offset, std::size_t row, std::string_view target) {
            link.target = target;
            link.tag = table[row].tag;
            link.attribute = table[row].attribute;
            link.row = row;
            link.offset = static_cast<std::size_t>(offset);
            onLink(link);
        });
        summary.links += m_summary.links;
        if (!summary.baseHref)
            summary.baseHref = m_summary.baseHref;
    }

    std::uint64_t end() const { return m_end; }

private:
    const HtmlPageReader &m_read;
    const std::uint64_t m_split;
    const HtmlLinkOptions &m_options;
    const std::size_t m_pieceSize;
    FindLog m_finds;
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
    HtmlLinkStream first(options, onLink, 2 * tuning.pieceSize);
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
