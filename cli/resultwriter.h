#pragma once
// Batched output of the finds.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace ardvane {

// Thrown when the reader of the output has gone (the stream's pipe is
// closed): the reader's choice, not a failure of the scan, which ends
// without a word.
class OutputClosed : public std::exception
{
public:
    const char *what() const noexcept override { return "output closed by its reader"; }
};

// Collects finds, each followed by its terminator, and writes them in large
// batches, so that millions of short finds cost a few system calls.
class ResultWriter
{
public:
    // Writes to `stream` (not owned), ending each find with `terminator`.
    // A batch goes straight to the stream's descriptor, after whatever the
    // stream itself holds.
    ResultWriter(std::FILE *stream, char terminator);
    ResultWriter(const ResultWriter &) = delete;
    ResultWriter &operator=(const ResultWriter &) = delete;

    // Queues one find. Throws EWriteError "Stream write error" when a full
    // batch cannot be written, OutputClosed when the reader has gone.
    void add(std::string_view found)
    {
        // Below the batch's size there is always room for a find shorter
        // than it and its terminator: the common case is a copy.
        if (found.size() < kBatchSize) {
            // An empty find may have no bytes at all to copy from.
            if (!found.empty())
                std::memcpy(m_batch.get() + m_used, found.data(), found.size());
            m_used += found.size();
            m_batch[m_used++] = m_terminator;
            if (m_used >= kBatchSize)
                writeBatch();
            return;
        }
        write(found);
        write(std::string_view(&m_terminator, 1));
    }

    // Queues bytes as they are, with no terminator: a record that its
    // format has ended already. Throws as add() does.
    void write(std::string_view bytes);

    // Writes what is queued and flushes the stream. Throws EWriteError
    // "Stream write error" when the system takes less than asked,
    // OutputClosed when the reader has gone.
    void flush();

private:
    void writeBatch();

    // Large enough that a write costs little per find (a pipe takes 64 KiB
    // at a time), small enough to stay in the cache: fresh memory costs a
    // page fault per 4 KiB, more than the write of a batch.
    static constexpr std::size_t kBatchSize = std::size_t{64} << 10;

    std::FILE *m_stream;
    char m_terminator;
    // Twice the batch's size: a batch is written once it reaches its size.
    std::unique_ptr<char[]> m_batch;
    std::size_t m_used = 0;
};

} // namespace ardvane
