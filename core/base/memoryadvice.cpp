#include "core/base/memoryadvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ardvane {

void AdviseHugePages(const void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || size < kLargeBufferBytes)
        return;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (first >= last)
        return;
    // The advice only changes how later faults are served; a system without
    // transparent huge pages refuses it, which changes nothing either.
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void ReserveLarge(std::string &text, std::size_t size)
{
    if (size <= text.capacity())
        return;
    if (size < kLargeBufferBytes) {
        text.reserve(size);
        return;
    }
    std::string larger;
    larger.reserve(size);
    AdviseHugePages(larger.data(), larger.capacity());
    larger.append(text);
    text.swap(larger);
}

} // namespace ardvane
