#include "cli/resultwriter.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"

#include <cerrno>

namespace ardvane {

ResultWriter::ResultWriter(std::FILE *stream, char terminator)
    : m_stream(stream), m_terminator(terminator)
{
    // Room for the find that takes the batch over its size, unless it is a
    // long one.
    m_batch.reserve(2 * kBatchSize);
}

void ResultWriter::add(std::string_view found)
{
    m_batch.append(found);
    m_batch.push_back(m_terminator);
    if (m_batch.size() >= kBatchSize)
        writeBatch();
}

void ResultWriter::write(std::string_view bytes)
{
    m_batch.append(bytes);
    if (m_batch.size() >= kBatchSize)
        writeBatch();
}

namespace {

// The failure `error` (an errno value) of a write to the stream.
[[noreturn]] void throwWriteFailure(int error)
{
    // A pipe without a reader fails with EPIPE (SIGPIPE being ignored).
    if (error == EPIPE)
        throw OutputClosed();
    throw StreamWriteError();
}

} // namespace

void ResultWriter::flush()
{
    writeBatch();
    if (std::fflush(m_stream) != 0)
        throwWriteFailure(errno);
}

void ResultWriter::writeBatch()
{
    if (m_batch.empty())
        return;
    // What the stream itself holds goes first; the batch then goes straight
    // to its descriptor, whole.
    int error = std::fflush(m_stream) != 0 ? errno : 0;
    if (!error)
        error = WriteAll(::fileno(m_stream), m_batch);
    m_batch.clear();
    if (error)
        throwWriteFailure(error);
}

} // namespace ardvane
