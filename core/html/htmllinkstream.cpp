#include "core/html/htmllinkstream.h"

#include "core/html/streamscanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ardvane {

namespace {

// The script escapes look back two bytes before where reading goes on.
constexpr std::size_t kLookBehind = 2;

} // namespace

HtmlLinkStream::HtmlLinkStream(const HtmlLinkOptions &options, HtmlLinkHandler onLink,
                               std::size_t bufferSize)
    : m_onLink(std::move(onLink)), m_bufferSize(std::max<std::size_t>(bufferSize, 1))
{
    if (options.linkText)
        throw std::invalid_argument("HtmlLinkStream gives no link texts");
    m_scanner = html::StreamScanner::Make(options, m_onLink, m_summary);
}

HtmlLinkStream::~HtmlLinkStream() = default;

void HtmlLinkStream::checkOpen() const
{
    if (m_finished)
        throw std::logic_error("HtmlLinkStream used after Finish");
}

std::span<char> HtmlLinkStream::Space(std::size_t minimum)
{
    checkOpen();
    minimum = std::max<std::size_t>(minimum, 1);
    if (m_capacity - m_size < minimum) {
        // What was read goes, but for the bytes the next run looks back at.
        const std::size_t keep = m_resume - std::min(m_resume, kLookBehind);
        if (keep > 0) {
            m_scanner->Drop(keep);
            std::memmove(m_buffer.get(), m_buffer.get() + keep, m_size - keep);
            m_size -= keep;
            m_resume -= keep;
            m_retryAt -= keep;
        }
    }
    if (m_capacity - m_size < minimum) {
        // Grown geometrically, so that a long construct is copied a bounded
        // number of times.
        const std::size_t capacity = std::max({m_bufferSize, 2 * m_capacity, m_size + minimum});
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(buffer.get(), m_buffer.get(), m_size);
        m_buffer = std::move(buffer);
        m_capacity = capacity;
    }
    m_offered = m_capacity - m_size;
    return {m_buffer.get() + m_size, m_offered};
}

void HtmlLinkStream::Commit(std::size_t bytes)
{
    checkOpen();
    if (bytes > m_offered)
        throw std::invalid_argument("HtmlLinkStream::Commit: more bytes than Space gave");
    m_offered -= bytes;
    m_size += bytes;
    if (m_size >= m_retryAt)
        scan(false);
}

void HtmlLinkStream::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::span<char> space = Space(std::min(bytes.size(), m_bufferSize));
        const std::size_t count = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), count);
        Commit(count);
        bytes.remove_prefix(count);
    }
}

HtmlScanSummary HtmlLinkStream::Finish()
{
    checkOpen();
    scan(true);
    m_finished = true;
    return std::move(m_summary);
}

bool HtmlLinkStream::AtDataBoundary()
{
    checkOpen();
    if (m_resume < m_size)
        scan(false);
    return m_resume == m_size && m_scanner->InDataState();
}

void HtmlLinkStream::scan(bool final)
{
    m_offered = 0;
    m_resume = m_scanner->Run({m_buffer.get(), m_size}, m_resume, final);
    // What is left undecided is read again once the bytes after its start
    // have doubled: every run then reads at most twice the bytes that came
    // since the one before.
    m_retryAt = m_size + std::max<std::size_t>(m_size - m_resume, 1);
}

HtmlScanSummary ScanHtmlLinksFrom(int fd, const HtmlLinkOptions &options,
                                  const HtmlLinkHandler &onLink)
{
    HtmlLinkStream stream(options, onLink);
    for (;;) {
        const std::span<char> space = stream.Space(HtmlLinkStream::kBufferSize / 4);
        const ssize_t got = ::read(fd, space.data(), space.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        if (got == 0)
            return stream.Finish();
        stream.Commit(static_cast<std::size_t>(got));
    }
}

} // namespace ardvane
