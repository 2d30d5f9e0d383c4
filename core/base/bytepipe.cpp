/*
 * Moves bytes between two threads through a ring, using two counters that only grow: their
 * difference is what the ring holds, and their remainders by the capacity are the places to copy
 * to and from. Each copy runs in three steps: take a position under the lock, copy without it,
 * then advance the counter under it. Closing lets the reader drain what is left, while stopping
 * the reader makes the writer drop the rest.
 */
#include "core/base/bytepipe.h"

#include <algorithm>
#include <cstring>

namespace ardvane {

BytePipe::BytePipe(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_ring(new char[m_capacity])
{}

bool BytePipe::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t at = 0;
        std::size_t room = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_readingStopped && m_written - m_read == m_capacity) {
                m_writerWaits = true;
                m_roomMade.wait(
                    lock, [this] { return m_readingStopped || m_written - m_read < m_capacity; });
                m_writerWaits = false;
            }
            if (m_readingStopped)
                return false;
            at = static_cast<std::size_t>(m_written % m_capacity);
            room = m_capacity - static_cast<std::size_t>(m_written - m_read);
        }
        // The room from `at` on is the writer's until it is published: the
        // reader never goes past m_written.
        const std::size_t count = std::min({bytes.size(), room, m_capacity - at});
        std::memcpy(m_ring.get() + at, bytes.data(), count);
        bytes.remove_prefix(count);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written += count;
        // The flag is set and tested under the same lock, so a waiting reader can't be missed.
        if (m_readerWaits)
            m_bytesCame.notify_one();
    }
    return true;
}

void BytePipe::Close(bool complete)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_complete = complete;
    m_bytesCame.notify_one();
}

std::size_t BytePipe::Read(char *into, std::size_t most)
{
    if (most == 0)
        return 0;
    std::size_t at = 0;
    std::size_t held = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_written == m_read && !m_closed) {
            m_readerWaits = true;
            m_bytesCame.wait(lock, [this] { return m_written > m_read || m_closed; });
            m_readerWaits = false;
        }
        at = static_cast<std::size_t>(m_read % m_capacity);
        held = static_cast<std::size_t>(m_written - m_read);
    }
    if (held == 0)
        return 0;
    // The bytes from `at` on are the reader's until it gives their room back.
    const std::size_t count = std::min({most, held, m_capacity - at});
    std::memcpy(into, m_ring.get() + at, count);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_read += count;
    if (m_writerWaits)
        m_roomMade.notify_one();
    return count;
}

bool BytePipe::Complete() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_complete;
}

void BytePipe::StopReading()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_readingStopped = true;
    m_roomMade.notify_one();
}

} // namespace ardvane
