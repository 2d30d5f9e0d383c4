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
#include <span>
#include <string>
#include <string_view>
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

// Room for `size` bytes set aside once, as address space only: memory is
// taken as the bytes are written (room never written costs none), backed by
// huge pages where the system has them, and the room never moves. Given back
// to the system when the object goes.
class ReservedRoom
{
public:
    // Throws std::bad_alloc when the room cannot be set aside.
    explicit ReservedRoom(std::size_t size);
    ~ReservedRoom();
    ReservedRoom(const ReservedRoom &) = delete;
    ReservedRoom &operator=(const ReservedRoom &) = delete;

    char *Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Gives back the room from byte `keep` on (the whole memory pages of
    // it); Size() is `keep` afterwards.
    void GiveBackFrom(std::size_t keep);

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
    // The mapping the room lies in.
    void *m_mapping = nullptr;
    std::size_t m_mappedBytes = 0;
};

// Bytes that grow at their end and never move: room for `capacity` bytes is
// set aside once, as address space only, and memory is taken as the bytes
// are written (room never written costs none), backed by huge pages where
// the system has them. So a text of unknown length can be kept whole while it
// arrives, without the copies and the twice-the-size moment of a buffer that
// grows by doubling, and pieces of it can be referred to while it grows.
class ReservedBuffer
{
public:
    // Throws std::bad_alloc when the room cannot be set aside.
    explicit ReservedBuffer(std::size_t capacity) : m_room(capacity) {}
    ReservedBuffer(const ReservedBuffer &) = delete;
    ReservedBuffer &operator=(const ReservedBuffer &) = delete;

    // Appends `bytes` when they fit in the room left; returns false, having
    // appended nothing, when they do not.
    bool Append(std::string_view bytes);
    // The room left past the bytes, which a writer may fill and then add
    // to the bytes with Commit, without a copy.
    std::span<char> Room() { return {m_room.Data() + m_size, m_room.Size() - m_size}; }
    // Adds the first `bytes` of Room() to the bytes; false, adding nothing,
    // when the room is smaller.
    bool Commit(std::size_t bytes);
    // Gives back the room past the bytes (the whole memory pages of it), so
    // that a text kept for long holds no more address space than it needs.
    // Nothing fits past the bytes afterwards.
    void Trim();

    // The bytes so far. Valid while this object lives: they never move.
    std::string_view View() const { return {m_room.Data(), m_size}; }
    // Where the bytes start, which never changes: a reader on another thread,
    // told by the writer how many there are, reads them from here.
    const char *Data() const { return m_room.Data(); }
    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_room.Size(); }

private:
    ReservedRoom m_room;
    std::size_t m_size = 0;
};

} // namespace ardvane
