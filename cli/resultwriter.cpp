#include "cli/resultwriter.h"

#include "platform/base/exceptions.h"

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

void ResultWriter::flush()
{
    writeBatch();
    if (std::fflush(m_stream) != 0)
        throw StreamWriteError();
}

void ResultWriter::writeBatch()
{
    if (m_batch.empty())
        return;
    const std::size_t written = std::fwrite(m_batch.data(), 1, m_batch.size(), m_stream);
    const bool complete = written == m_batch.size();
    m_batch.clear();
    if (!complete)
        throw StreamWriteError();
}

} // namespace ardvane
