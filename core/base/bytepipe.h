#pragma once
// Bytes handed from one thread to another through a ring of a fixed size:
// a page's body goes in on the thread that receives it and comes out on the
// thread that analyses it, behind. A writer that runs ahead waits for room,
// so the memory is the ring's whatever the page, and the ring is small
// enough to stay in the processor's cache between the two.
//
// One thread writes and one reads. Each copies its bytes outside the lock:
// the writer into room the reader has given back, the reader out of bytes
// the writer has published, so neither holds the other up beyond taking
// the lock once per call. A side is woken only when it waits.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace ardvane {

class BytePipe
{
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

    // `capacity` (at least 1) is the most bytes in the ring at once.
    explicit BytePipe(std::size_t capacity = kDefaultCapacity);
    BytePipe(const BytePipe &) = delete;
    BytePipe &operator=(const BytePipe &) = delete;

    // The writing thread: copies all of `bytes` in, waiting for room while
    // the ring is full. False once the reader has stopped reading: the
    // bytes are dropped, and so is everything written afterwards.
    bool Write(std::string_view bytes);
    // The writing thread: nothing more comes. `complete` tells whether the
    // bytes written are all there were to come (a page cut short is not).
    void Close(bool complete);

    // The reading thread: copies at most `most` bytes into `into`, waiting
    // until there are some or the writer has closed; 0 once the writer has
    // closed and every byte has been read.
    std::size_t Read(char *into, std::size_t most);
    // After Read gave 0: what the writer said at Close.
    bool Complete() const;
    // The reading thread reads no more: a writer waiting for room goes on at
    // once, and its writes drop their bytes from then on.
    void StopReading();

private:
    const std::size_t m_capacity;
    std::unique_ptr<char[]> m_ring;

    mutable std::mutex m_mutex;
    std::condition_variable m_roomMade;
    std::condition_variable m_bytesCame;
    // Guarded by m_mutex. The bytes written and read since the start: the
    // ring holds [m_read, m_written), byte n at n % m_capacity.
    std::uint64_t m_written = 0;
    std::uint64_t m_read = 0;
    bool m_writerWaits = false;
    bool m_readerWaits = false;
    bool m_closed = false;
    bool m_complete = false;
    bool m_readingStopped = false;
};

} // namespace ardvane
