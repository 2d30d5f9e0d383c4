#pragma once
// Byte searches for the tokenizer, 16 bytes at a step where the processor
// has SSE2 (every x86-64 one), a byte at a time elsewhere.

#include <cstddef>
#include <cstring>

namespace ardvane::html {

// The index of the first `byte` in [from, to), or `to` when there is none.
inline std::size_t FindByte(const unsigned char *page, std::size_t from, std::size_t to,
                            unsigned char byte)
{
    if (from >= to)
        return to;
    const void *hit = std::memchr(page + from, byte, to - from);
    return hit == nullptr
               ? to
               : static_cast<std::size_t>(static_cast<const unsigned char *>(hit) - page);
}

// The index of the first byte in [from, to) that is `a` or `b`, or `to`.
std::size_t FindEitherByte(const unsigned char *page, std::size_t from, std::size_t to,
                           unsigned char a, unsigned char b);

// The line breaks in [from, to) of a page of `size` bytes: each LF, and each
// CR that the next byte (read even at `to`, when there is one) is not an LF.
std::size_t CountLineBreaks(const unsigned char *page, std::size_t size, std::size_t from,
                            std::size_t to);

} // namespace ardvane::html
