#include "cli/resultwriter.h"

#include "core/base/exceptions.h"

#include <cerrno>

namespace ardvane {

ResultWriter::ResultWriter(std::FILE *stream, char terminator)
    : m_stream(stream), m_terminator(terminator)
{
    m_batch.reserve(kBatchSize);
}

void ResultWriter::add(std::string_view found)
{
    m_batch.append(found);
    m_batch.push_back(m_terminator);
    if (m_batch.size() >= kBatchSize)
        writeBatch();
}

namespace {

// The failure of the latest write to the stream.
[[noreturn]] void throwWriteFailure()
{
    // A pipe without a reader fails with EPIPE (SIGPIPE being ignored).
    if (errno == EPIPE)
        throw OutputClosed();
    throw StreamWriteError();
}

} // namespace

void ResultWriter::flush()
{
    writeBatch();
    if (std::fflush(m_stream) != 0)
        throwWriteFailure();
}

void ResultWriter::writeBatch()
{
    if (m_batch.empty())
        return;
    const std::size_t written = std::fwrite(m_batch.data(), 1, m_batch.size(), m_stream);
    const bool complete = written == m_batch.size();
    m_batch.clear();
    if (!complete)
        throwWriteFailure();
}

} // namespace ardvane
