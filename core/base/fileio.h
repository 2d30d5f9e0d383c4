#pragma once
// Whole-file reading and writing with the class library's failures.

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace ardvane {

// True when `path` names an existing file that is not a directory.
bool FileExists(const std::string &path);

// Reads every byte of the file. Throws EFOpenError "Cannot open file ..." (with the full path)
// when it cannot be opened or read (a directory included).
std::string ReadWholeFile(const std::string &path);

// Which files a TextFile takes at its name.
enum class FileKinds {
    // A regular file at the name itself, opened without following a symbolic
    // link and without waiting. A link, a pipe, a device or a socket there
    // counts as no file: for a file that only this program writes, anything
    // else is a trap (a pipe blocks the opener, a link to a device never ends).
    RegularOnly,
    // Whatever the name leads to, links followed: a pipe or a device too,
    // opened and read as the system does (a pipe waits for its writer). For a
    // file that the user names.
    Any,
};

// A file opened for reading, by the rules of FileKinds.
struct OpenedFile
{
    // -1 when there is no file of the kinds asked for at the name.
    int fd = -1;
    bool regular = false;
    // The size the system told when it was opened; 0 for anything but a
    // regular file.
    std::uint64_t size = 0;
};

// Closes a descriptor on every way out of its owner.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over: it is no longer closed here.
    void release() { m_fd = -1; }
    // Closes the one held, if any, and takes `fd`.
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Opens `path` for reading as TextFile does (see there for what counts as
// no file); the caller closes the descriptor. Throws EFOpenError "Cannot open
// file "<full path>". <reason>" when there is a file but it cannot be opened.
OpenedFile OpenForReading(const std::string &path, FileKinds kinds);

// `path` made absolute and normal, for the messages that name a file; the
// path as given when that fails.
std::string FullPath(const std::string &path);

// read(2), made again when a signal interrupts it: -1 (errno telling why)
// only for a failure of the reading itself.
long ReadAgainWhenInterrupted(int fd, char *into, std::size_t size);

// A file opened for reading its text, which ends at its first NUL byte.
// Closed when the object goes.
class TextFile
{
public:
    // Opens `path` for reading. When there is no file of `kinds` at the name
    // (no such name, an empty name, a directory; for RegularOnly anything but
    // a regular file) IsOpen() is false. Throws EFOpenError "Cannot open file
    // "<full path>". <reason>" when there is one but it cannot be opened.
    TextFile(const std::string &path, FileKinds kinds);
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    struct Text
    {
        // The bytes before the first NUL byte, or all of them.
        std::string bytes;
        // More than the limit: `bytes` is then empty.
        bool tooLong = false;
        // With tooLong, the size of a regular file refused before reading;
        // 0 for a file whose end was not seen.
        std::uint64_t size = 0;
    };

    // Reads the text: every byte up to the end or up to the first NUL byte,
    // where the reading stops (a device of zeros ends at once). A text of
    // more than `maxBytes` bytes is refused: a regular file whose size is
    // above it before a byte is read, anything else as soon as the bytes read
    // pass it. Must be open; reads once. Throws EFOpenError when the system
    // fails to read. The text's storage keeps room for an eighth more past
    // its end, untouched, so that joining its lines rarely needs a copy.
    Text ReadText(std::size_t maxBytes);

private:
    std::string m_path;
    int m_fd = -1;
    bool m_regular = false;
    std::uint64_t m_size = 0;
};

// Reads `fd` from where it stands to its end into `data` (replacing what it
// held), or up to its first NUL byte, which is left out, when `stopAtNul`
// (a device of zeros then ends at once). `expectedSize`, when not 0, is the
// size a regular file had when opened: room for it is made at once. Returns
// false, with `data` empty, as soon as more than `maxBytes` bytes were read.
// Throws EFOpenError "Cannot open file "<full path of `path`>". <reason>"
// when the system fails to read. The storage keeps room for an eighth more
// past the bytes, untouched, as TextFile::ReadText tells.
bool ReadFromDescriptor(int fd, const std::string &path, std::size_t maxBytes, bool stopAtNul,
                        std::uint64_t expectedSize, std::string &data);

// Writes every byte of `data` to the descriptor `fd`: a write that a signal
// interrupts is made again, and one that stores only part is followed by
// another for the rest. Returns 0 once every byte is written, otherwise the
// errno of the write that failed (ENOSPC for a write that stored nothing and
// gave no reason); how much was written before is not told. Never throws:
// each caller words the failure in its own terms.
int WriteAll(int fd, std::string_view data) noexcept;

// Creates the file anew (truncating an existing one) and writes `data`.
// Throws EFCreateError when it cannot be created, EWriteError when the
// system stores less than asked. The file is closed on every way out.
void WriteNewFile(const std::string &path, std::string_view data);

// A file created anew for this user alone (mode 0600): an existing file of
// that name is removed first, and the new one is created exclusively without
// following a symbolic link, so that a link planted at the name never
// redirects the write. Closed when the object goes.
class NewPrivateFile
{
public:
    // Throws EFCreateError "Cannot create file ..." when it cannot be created.
    explicit NewPrivateFile(const std::string &path);
    // A file of a name that nobody has taken: `pattern` ends in "XXXXXX",
    // which becomes characters that make the name new (as mkstemp does), and
    // the file is created exclusively. Path() tells the name. Throws
    // EFCreateError "Cannot create file ..." (with the pattern) when it
    // cannot be created.
    struct UniqueName
    {
    };
    NewPrivateFile(UniqueName, const std::string &pattern);
    ~NewPrivateFile();
    NewPrivateFile(const NewPrivateFile &) = delete;
    NewPrivateFile &operator=(const NewPrivateFile &) = delete;

    // Appends `data`. Throws EWriteError "Stream write error" when the
    // system stores less than asked, and then removes the file: a page cut
    // short must not be taken for a whole one by the next reader.
    void Write(std::string_view data);
    // Asks the file system to set room aside for the file up to `bytes`,
    // without changing its size, so that the writes that fill it cost less
    // (one reservation for many pages instead of one a page). Only advice:
    // nothing happens where the file system has no such thing, and a full
    // disk is still told by the write. Room past the file's end is given
    // back when the file is closed.
    void ReserveRoom(std::uint64_t bytes);

    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd;
    std::uint64_t m_reserved = 0;
};

// Creates the folder `path` and any missing parents, each new one for this
// user alone (mode 0700); existing folders, and links to folders, are left
// as they are. Returns no error when the folder is there at the end.
// Otherwise stops at the first folder that can be neither found nor made and
// returns why: ENOTDIR when something other than a folder has its name,
// ENOENT for an empty path, or the system's reason. A caller may leave the
// failure to the first file it makes in the folder, whose own failure then
// names that file.
std::error_code MakePrivateFolders(const std::string &path);

} // namespace ardvane
