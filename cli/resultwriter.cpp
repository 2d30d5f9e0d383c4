#include "cli/resultwriter.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"

#include <algorithm>
#include <cerrno>

namespace ardvane {

ResultWriter::ResultWriter(std::FILE *stream, char terminator)
    : m_stream(stream), m_terminator(terminator), m_batch(new char[2 * kBatchSize])
{}

void ResultWriter::write(std::string_view bytes)
{
    // Bytes that fill the batch go in a piece at a time, each batch written
    // when full.
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), 2 * kBatchSize - m_used);
        std::memcpy(m_batch.get() + m_used, bytes.data(), count);
        m_used += count;
        bytes.remove_prefix(count);
        if (m_used >= kBatchSize)
            writeBatch();
    }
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
    if (m_used == 0)
        return;
    // What the stream itself holds goes first; the batch then goes straight
    // to its descriptor, whole.
    int error = std::fflush(m_stream) != 0 ? errno : 0;
    if (!error)
        error = WriteAll(::fileno(m_stream), std::string_view(m_batch.get(), m_used));
    m_used = 0;
    if (error)
        throwWriteFailure(error);
}

} // namespace ardvane
