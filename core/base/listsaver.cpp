#include "core/base/listsaver.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardvane {

namespace {

// The failure names the position of the caller that found the write failed.
EWriteError cannotWrite(const std::string &path, int errorNumber,
                        SourcePosition where = SourcePosition::current())
{
    return EWriteError("Cannot write file \"" + path + "\". " + SystemErrorText(errorNumber),
                       where);
}

// Collects output in large blocks and writes each block whole, so that a
// short write anywhere is seen.
class BlockWriter
{
public:
    explicit BlockWriter(int fd) : m_fd(fd) { m_buffer.reserve(kBlock); }

    // Returns 0, or the errno of the first failed or short write.
    int add(std::string_view bytes)
    {
        if (m_error)
            return m_error;
        if (m_buffer.size() + bytes.size() > kBlock && !flush())
            return m_error;
        if (bytes.size() >= kBlock)
            return writeAll(bytes) ? 0 : m_error;
        m_buffer.append(bytes);
        return 0;
    }

    bool flush()
    {
        const bool ok = writeAll(m_buffer);
        m_buffer.clear();
        return ok;
    }

    int error() const { return m_error; }

private:
    static constexpr std::size_t kBlock = 1 << 20;

    // Nothing is written after the first failure.
    bool writeAll(std::string_view bytes)
    {
        if (!m_error)
            m_error = WriteAll(m_fd, bytes);
        return !m_error;
    }

    int m_fd;
    std::string m_buffer;
    int m_error = 0;
};

// The process's file-creation mask, read without changing it (umask(2)
// would change it for every thread for a moment).
mode_t currentUmask()
{
    mode_t mask = 022;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

int writeItems(int fd, int itemCount, const std::function<std::string_view(int)> &item)
{
    BlockWriter writer(fd);
    for (int i = 0; i < itemCount; ++i) {
        writer.add(item(i));
        writer.add("\r\n");
    }
    writer.flush();
    return writer.error();
}

} // namespace

void SaveListFile(const std::string &path, int itemCount,
                  const std::function<std::string_view(int)> &item)
{
    // A symbolic link stays a link: the file it points to is what is saved.
    std::string target = path;
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }

    struct stat info
    {
    };
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        throw CannotCreateFile(path, EISDIR);

    if (exists && !S_ISREG(info.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            throw CannotCreateFile(path, errno);
        const int error = writeItems(fd, itemCount, item);
        ::close(fd);
        if (error)
            throw cannotWrite(path, error);
        return;
    }

    // A read-only file is refused, by its mode as much as by the access
    // check, so that an administrator does not silently replace it either.
    if (exists && (::access(target.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0))
        throw CannotCreateFile(path, EACCES);

    // The folder is held open so that the temporary file can still be removed
    // when the folder is moved or renamed while the list is written.
    const std::size_t slash = target.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        throw CannotCreateFile(path, error);
    }
    // mkstemp makes the file owner-only; give it the mode the target had, or
    // the one a newly created file would get.
    ::fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~currentUmask()));

    int error = writeItems(fd, itemCount, item);
    // The bytes reach the disk before the name does: many file systems may
    // write the rename first, and a power failure between the two would
    // leave the name on an empty file, the old list lost with it.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        const std::string name = temporary.substr(temporary.rfind('/') + 1);
        if (folder < 0 || ::unlinkat(folder, name.c_str(), 0) != 0)
            ::unlink(temporary.c_str());
    } else if (folder >= 0) {
        // The rename lives in the folder, which is flushed for it to last.
        // Its failure is not reported: the new list has taken the name
        // already, and some file systems do not flush folders at all.
        ::fsync(folder);
    }
    if (folder >= 0)
        ::close(folder);
    if (error)
        throw cannotWrite(path, error);
}

} // namespace ardvane
