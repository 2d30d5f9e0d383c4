#include "core/base/mappedfile.h"

#include "core/base/exceptions.h"
#include "core/base/memoryadvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ardvane {

MappedFile::MappedFile(const std::string &path, FileKinds kinds)
    : m_path(path), m_file(OpenForReading(path, kinds))
{}

MappedFile::~MappedFile()
{
    if (m_mapping != nullptr)
        ::munmap(m_mapping, m_mappedLength);
    if (m_file.fd >= 0)
        ::close(m_file.fd);
}

MappedFile::Outcome MappedFile::Load(std::size_t maxBytes, StreamEnd end, RegularFile regular)
{
    Outcome outcome;
    if (m_file.fd < 0)
        return outcome;
    m_loaded = true;
    if (m_file.regular && m_file.size > maxBytes) {
        outcome.tooLong = true;
        outcome.size = m_file.size;
    } else if (m_file.regular && regular == RegularFile::Read) {
        readStream(maxBytes, StreamEnd::AtEnd, outcome);
    } else if (m_file.regular && m_file.size > 0) {
        const auto length = static_cast<std::size_t>(m_file.size);
        void *mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m_file.fd, 0);
        if (mapping == MAP_FAILED)
            throw CannotOpenFile(FullPath(m_path), errno);
        m_mapping = mapping;
        m_mappedLength = length;
        // Read ahead far, and drop pages behind: the bytes are gone through
        // once, from the first to the last. Only advice: a system that
        // ignores it reads the same bytes.
        ::madvise(mapping, length, MADV_SEQUENTIAL);
        m_bytes = std::string_view(static_cast<const char *>(mapping), length);
    } else if (!m_file.regular) {
        readStream(maxBytes, end, outcome);
    }
    ::close(m_file.fd);
    m_file.fd = -1;
    return outcome;
}

std::string MappedFile::TakeBytes(std::size_t length)
{
    length = std::min(length, m_bytes.size());
    const std::size_t room = length + length / 8 + 16;
    std::string bytes;
    if (m_mapping == nullptr) {
        // A large buffer has the room already (see ReadFromDescriptor).
        bytes = std::move(m_buffer);
        bytes.resize(length);
        ReserveLarge(bytes, room);
    } else {
        ReserveLarge(bytes, room);
        // Pieces of whole pages: the mapping starts at a page, so each piece
        // given back does too.
        constexpr std::size_t kPiece = std::size_t{4} << 20;
        for (std::size_t done = 0; done < length; done += kPiece) {
            const std::size_t piece = std::min(kPiece, length - done);
            bytes.append(m_bytes.data() + done, piece);
            ::madvise(static_cast<char *>(m_mapping) + done, piece, MADV_DONTNEED);
        }
        ::munmap(m_mapping, m_mappedLength);
        m_mapping = nullptr;
        m_mappedLength = 0;
    }
    m_bytes = {};
    return bytes;
}

void MappedFile::readStream(std::size_t maxBytes, StreamEnd end, Outcome &outcome)
{
    // A regular file gets room for its whole size at once.
    const std::uint64_t expected = m_file.regular ? m_file.size : 0;
    if (!ReadFromDescriptor(m_file.fd, m_path, maxBytes, end == StreamEnd::AtFirstNul, expected,
                            m_buffer)) {
        outcome.tooLong = true;
        return;
    }
    m_bytes = m_buffer;
}

} // namespace ardvane
