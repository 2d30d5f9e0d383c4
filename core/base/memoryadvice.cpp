#include "core/base/memoryadvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace ardvane {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::uintptr_t roundUp(std::uintptr_t value, std::uintptr_t step)
{
    return (value + step - 1) & ~(step - 1);
}

std::size_t pageBytes()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

} // namespace

void AdviseHugePages(const void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || size < kLargeBufferBytes)
        return;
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

ReservedRoom::ReservedRoom(std::size_t size) : m_size(size)
{
    if (size > SIZE_MAX / 4)
        throw std::bad_alloc();
    const std::size_t page = pageBytes();
    // At least one page, so that even an empty room has an address of its
    // own; a large room starts at a huge page, so that all of it can be one.
    const std::size_t room = roundUp(size == 0 ? 1 : size, page);
    const std::size_t align = size >= kLargeBufferBytes ? kHugePage : page;
    const std::size_t mapped = room + align - page;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
    // Address space, not memory: only the pages written are counted.
    flags |= MAP_NORESERVE;
#endif
    void *mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t start = roundUp(begin, align);
    // The pages before the aligned start, and past the room, go back at once.
    if (start > begin)
        ::munmap(mapping, start - begin);
    if (begin + mapped > start + room)
        ::munmap(reinterpret_cast<void *>(start + room), begin + mapped - (start + room));
    m_mapping = reinterpret_cast<void *>(start);
    m_mappedBytes = room;
    m_data = static_cast<char *>(m_mapping);
    AdviseHugePages(m_data, room);
}

ReservedRoom::~ReservedRoom()
{
    if (m_mapping != nullptr)
        ::munmap(m_mapping, m_mappedBytes);
}

void ReservedRoom::GiveBackFrom(std::size_t keep)
{
    const std::size_t kept = roundUp(keep == 0 ? 1 : keep, pageBytes());
    if (kept < m_mappedBytes) {
        ::munmap(m_data + kept, m_mappedBytes - kept);
        m_mappedBytes = kept;
    }
    m_size = std::min(m_size, keep);
}

bool ReservedBuffer::Append(std::string_view bytes)
{
    if (bytes.size() > m_room.Size() - m_size)
        return false;
    if (!bytes.empty())
        std::memcpy(m_room.Data() + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
    return true;
}

bool ReservedBuffer::Commit(std::size_t bytes)
{
    if (bytes > m_room.Size() - m_size)
        return false;
    m_size += bytes;
    return true;
}

void ReservedBuffer::Trim()
{
    m_room.GiveBackFrom(m_size);
}

} // namespace ardvane
