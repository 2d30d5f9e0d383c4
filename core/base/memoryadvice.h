#pragma once
// Advice to the system about large buffers.
//
// A page of a hundred megabytes passes through several buffers on its way
// from the socket to the parser. Touching fresh memory costs one page fault
// per 4 KiB page, which on some systems (virtual machines above all) costs
// more than the copy itself; a buffer backed by 2 MiB pages takes one fault
// where it would take 512.

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace ardvane {

// Buffers at least this large are worth the advice.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{4} << 20;

// Asks the system to back the whole 2 MiB pages inside [data, data + size)
// with huge pages when they are first touched. Only advice: the contents and
// the validity of the memory do not change, and nothing happens where the
// system has no such pages or `size` is below kLargeBufferBytes.
void AdviseHugePages(const void *data, std::size_t size);

// Reserves room for `size` bytes in `text` (as reserve does). A large
// reservation gets the advice above before any of it is touched, the bytes
// that move into it included.
void ReserveLarge(std::string &text, std::size_t size);

// The same for the elements of a vector.
template <typename T> void ReserveLarge(std::vector<T> &items, std::size_t count)
{
    if (count <= items.capacity())
        return;
    if (count * sizeof(T) < kLargeBufferBytes) {
        items.reserve(count);
        return;
    }
    std::vector<T> larger;
    larger.reserve(count);
    AdviseHugePages(larger.data(), larger.capacity() * sizeof(T));
    larger.insert(larger.end(), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    items.swap(larger);
}

} // namespace ardvane
