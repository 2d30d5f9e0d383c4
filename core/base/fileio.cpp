#include "core/base/fileio.h"

#include "core/base/exceptions.h"
#include "core/base/memoryadvice.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ardvane {

bool FileExists(const std::string &path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string FullPath(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

long ReadAgainWhenInterrupted(int fd, char *into, std::size_t size)
{
    ssize_t n;
    do {
        n = ::read(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Makes `data` `size` bytes long. A large file is read into memory that the
// system backs with huge pages, where touching it costs far less.
static void grow(std::string &data, std::size_t size)
{
    ReserveLarge(data, size);
    data.resize(size);
}

std::string ReadWholeFile(const std::string &path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw CannotOpenFile(FullPath(path), errno);
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
        throw CannotOpenFile(FullPath(path), errno);
    if (S_ISDIR(info.st_mode))
        throw CannotOpenFile(FullPath(path), EISDIR);
    // Read straight into the result; keep reading past the size the system
    // gave, since a file may grow and a pipe or device has no size at all.
    std::string data;
    std::size_t used = 0;
    grow(data, S_ISREG(info.st_mode) && info.st_size > 0
                   ? static_cast<std::size_t>(info.st_size) + 1
                   : std::size_t{1} << 16);
    for (;;) {
        if (used == data.size())
            grow(data, data.size() * 2);
        const ssize_t n =
            ReadAgainWhenInterrupted(file.get(), data.data() + used, data.size() - used);
        if (n < 0)
            throw CannotOpenFile(FullPath(path), errno);
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

OpenedFile OpenForReading(const std::string &path, FileKinds kinds)
{
    // No file is what the name shows before it is opened: a failing look (no
    // such name, a folder on the way that cannot be searched) or a folder.
    struct stat info
    {
    };
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (kinds == FileKinds::RegularOnly) {
        // A pipe or a device at the name is not even opened: opening one can
        // wait for a writer or do something of its own.
        if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return {};
        // The name may have changed hands since; this open neither follows a
        // link nor waits, and what it opened is looked at again below.
        flags |= O_NOFOLLOW | O_NONBLOCK;
    } else if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return {};
    }
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || (kinds == FileKinds::RegularOnly && error == ELOOP))
            return {};
        throw CannotOpenFile(FullPath(path), error);
    }
    FileDescriptor file(fd);
    if (::fstat(fd, &info) != 0)
        throw CannotOpenFile(FullPath(path), errno);
    if (S_ISDIR(info.st_mode) || (kinds == FileKinds::RegularOnly && !S_ISREG(info.st_mode)))
        return {};
    OpenedFile opened;
    opened.regular = S_ISREG(info.st_mode);
    opened.size = opened.regular && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    opened.fd = fd;
    file.release();
    return opened;
}

TextFile::TextFile(const std::string &path, FileKinds kinds) : m_path(path)
{
    const OpenedFile opened = OpenForReading(path, kinds);
    m_fd = opened.fd;
    m_regular = opened.regular;
    m_size = opened.size;
}

TextFile::~TextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TextFile::Text TextFile::ReadText(std::size_t maxBytes)
{
    Text result;
    if (m_regular && m_size > maxBytes) {
        result.tooLong = true;
        result.size = m_size;
        return result;
    }
    result.tooLong =
        !ReadFromDescriptor(m_fd, m_path, maxBytes, true, m_regular ? m_size : 0, result.bytes);
    return result;
}

bool ReadFromDescriptor(int fd, const std::string &path, std::size_t maxBytes, bool stopAtNul,
                        std::uint64_t expectedSize, std::string &data)
{
    // Read in pieces, each searched for a NUL as it arrives, so that the
    // reading stops there. The first piece is small: a text that ends early
    // (or a device of zeros) does not get room for the whole file.
    constexpr std::size_t kFirstPiece = std::size_t{1} << 16;
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    std::size_t used = 0;
    data.clear();
    grow(data, kFirstPiece);
    for (;;) {
        if (used == data.size()) {
            // A regular file gets room for its size (and one byte more, so
            // that its end is seen without growing again); anything else, or
            // a file that grew, doubles.
            std::size_t size = data.size() * 2;
            if (expectedSize >= used)
                size = std::max<std::size_t>(size, static_cast<std::size_t>(expectedSize) + 1);
            // One byte past the limit is as far as the text is ever needed.
            if (maxBytes < SIZE_MAX)
                size = std::min(size, maxBytes + 1);
            // Room past the text, which is never touched unless it is used:
            // a page is joined into CR LF lines where it lies when that room
            // holds the bytes joining adds (see TStringList::NormalizeText),
            // instead of in a second copy of fresh memory.
            ReserveLarge(data, size + size / 8 + 16);
            grow(data, size);
        }
        const std::size_t ask = std::min(data.size() - used, kPiece);
        const ssize_t n = ReadAgainWhenInterrupted(fd, data.data() + used, ask);
        if (n < 0)
            throw CannotOpenFile(FullPath(path), errno);
        if (n == 0)
            break;
        const void *nul = stopAtNul
                              ? std::memchr(data.data() + used, '\0', static_cast<std::size_t>(n))
                              : nullptr;
        if (nul != nullptr) {
            used = static_cast<std::size_t>(static_cast<const char *>(nul) - data.data());
            break;
        }
        used += static_cast<std::size_t>(n);
        if (used > maxBytes) {
            std::string().swap(data);
            return false;
        }
    }
    data.resize(used);
    // A text that ended well before the room made for it gives the rest back.
    if (data.capacity() > kFirstPiece && used < data.capacity() / 2)
        data.shrink_to_fit();
    return true;
}

int WriteAll(int fd, std::string_view data) noexcept
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void WriteNewFile(const std::string &path, std::string_view data)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw CannotCreateFile(path, errno);
    if (WriteAll(file.get(), data) != 0)
        throw StreamWriteError();
}

NewPrivateFile::NewPrivateFile(const std::string &path) : m_path(path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw CannotCreateFile(path, errno);
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw CannotCreateFile(path, errno);
}

NewPrivateFile::NewPrivateFile(UniqueName, const std::string &pattern) : m_path(pattern)
{
    m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw CannotCreateFile(pattern, errno);
}

NewPrivateFile::~NewPrivateFile()
{
    // The room set aside past the end goes back: the file holds its bytes
    // and no more (also when someone has cut it short meanwhile).
    struct stat status;
    if (m_reserved > 0 && ::fstat(m_fd, &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) < m_reserved)
        (void)::ftruncate(m_fd, status.st_size);
    ::close(m_fd);
}

void NewPrivateFile::ReserveRoom(std::uint64_t bytes)
{
#if defined(FALLOC_FL_KEEP_SIZE)
    if (bytes <= m_reserved || bytes > static_cast<std::uint64_t>(INT64_MAX))
        return;
    // Whatever part of it the system set aside goes back at the close.
    m_reserved = bytes;
    (void)::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#else
    (void)bytes;
#endif
}

void NewPrivateFile::Write(std::string_view data)
{
    if (WriteAll(m_fd, data) != 0) {
        // The file is ours alone, made exclusively a moment ago.
        ::unlink(m_path.c_str());
        throw StreamWriteError();
    }
}

std::error_code MakePrivateFolders(const std::string &path)
{
    if (path.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    std::filesystem::path folder;
    for (const std::filesystem::path &part : std::filesystem::path(path)) {
        folder /= part;
        if (part.empty())
            continue;
        // mkdir rather than create_directory: the folder is private from its
        // first moment, not only once its mode has been changed.
        if (::mkdir(folder.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return {errno, std::system_category()};
        std::error_code ignored;
        if (!std::filesystem::is_directory(folder, ignored))
            return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

} // namespace ardvane
