#include "platform/base/fileio.h"

#include "platform/base/exceptions.h"
#include "platform/base/memoryadvice.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ardvane {

namespace {

// Closes a descriptor on every way out of the caller.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool FileExists(const std::string &path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The full path of `path`, for messages.
static std::string fullPath(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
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
        throw CannotOpenFile(fullPath(path), errno);
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
        throw CannotOpenFile(fullPath(path), errno);
    if (S_ISDIR(info.st_mode))
        throw CannotOpenFile(fullPath(path), EISDIR);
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
        const ssize_t n = ::read(file.get(), data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CannotOpenFile(fullPath(path), errno);
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

namespace {

void writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw StreamWriteError();
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void WriteNewFile(const std::string &path, std::string_view data)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw CannotCreateFile(path, errno);
    writeAll(file.get(), data);
}

NewPrivateFile::NewPrivateFile(const std::string &path) : m_path(path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw CannotCreateFile(path, errno);
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw CannotCreateFile(path, errno);
}

NewPrivateFile::~NewPrivateFile()
{
    ::close(m_fd);
}

void NewPrivateFile::Write(std::string_view data)
{
    try {
        writeAll(m_fd, data);
    } catch (...) {
        // The file is ours alone, made exclusively a moment ago.
        ::unlink(m_path.c_str());
        throw;
    }
}

void WriteNewPrivateFile(const std::string &path, std::string_view data)
{
    NewPrivateFile(path).Write(data);
}

void MakePrivateFolders(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty())
            ::mkdir(prefix.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

} // namespace ardvane
