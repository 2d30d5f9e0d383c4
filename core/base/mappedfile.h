#pragma once
// A read-only view of a file's bytes, all in memory at once.
//
// A page of a gigabyte read into memory costs a gigabyte of fresh memory,
// and handing that memory out can cost more than the reading. A regular file
// is therefore mapped by default (private, read-only, read ahead in order):
// its bytes are the system's file cache, shared with every other reader and
// given back under pressure. Touching a freshly mapped file costs a fault
// and a table entry for every few of its small pages, though, which on some
// systems (virtual machines above all) costs more than copying it into
// memory backed by huge pages: a reader that goes through all the bytes at
// once, and soon, may ask for them to be read instead. What cannot be mapped
// (a pipe, a device, a terminal) is always read into one buffer.
//
// A file truncated by someone else while it is mapped makes a later touch of
// its lost pages fault (SIGBUS), which ends the program. That is accepted:
// - the scan's scratch file is never truncated: every scan creates it anew
//   (NewPrivateFile removes the old name and creates a new file, a new
//   inode), so a mapping of the last page keeps the old inode's bytes while
//   the next scan writes the new one; it is private to this user (mode 0600)
//   and opened without following a link;
// - a file the user names is the user's: truncating it under a running scan
//   is the same as removing a disk under it, and other readers that map the
//   files they search behave alike.
// A file that grows while mapped shows the size it had when it was opened.

#include "core/base/fileio.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ardvane {

class MappedFile
{
public:
    // Opens `path` for reading by the rules of `kinds`, as TextFile does:
    // IsOpen() is false when there is no file of those kinds at the name (no
    // such name, an empty name, a directory; for RegularOnly anything but a
    // regular file at the name itself, which is opened without following a
    // link and without waiting). Throws EFOpenError "Cannot open file "<full
    // path>". <reason>" when there is one but it cannot be opened.
    MappedFile(const std::string &path, FileKinds kinds);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool IsOpen() const { return m_file.fd >= 0 || m_loaded; }

    // Where reading a pipe or a device stops. A regular file, mapped or read,
    // always shows all of its bytes.
    enum class StreamEnd {
        // At the end of the data.
        AtEnd,
        // At the first NUL byte, which is left out: for a text that ends
        // there anyway (a device of zeros then ends at once).
        AtFirstNul,
    };

    struct Outcome
    {
        // More than the limit: Bytes() is then empty.
        bool tooLong = false;
        // With tooLong, the size of a regular file refused before it was
        // mapped or read; 0 for a stream (or a file that grew while it was
        // read) refused once its bytes passed the limit.
        std::uint64_t size = 0;
    };

    // What becomes of a regular file's bytes.
    enum class RegularFile {
        // Mapped where they lie; all of them show.
        Mapped,
        // Read into one buffer, all of them as a mapping shows them (and
        // what the file grows by while it is read), with room for an eighth
        // more past them (see TakeBytes), in memory backed by huge pages
        // where the system has them.
        Read,
    };

    // Makes the bytes available: maps a regular file (an empty one needs no
    // mapping) or reads it, as `regular` asks, and reads anything else into
    // one buffer until `end`. A regular file always shows all of its bytes. More than `maxBytes`
    // bytes are refused: a regular file whose size is above it before anything is mapped or read, a
    // stream (or a regular file that grew while it was read) as soon as the bytes read pass it.
    // Must be open; loads once, and closes the file (a mapping needs no descriptor). Throws
    // EFOpenError "Cannot open file ..." when the system fails to map or read.
    Outcome Load(std::size_t maxBytes, StreamEnd end = StreamEnd::AtEnd,
                 RegularFile regular = RegularFile::Mapped);

    // The bytes loaded; empty before Load. They do not move and stay valid
    // while this object lives.
    std::string_view Bytes() const { return m_bytes; }
    // True when Bytes() is a mapping of the file rather than a buffer.
    bool Mapped() const { return m_mapping != nullptr; }
    // Hands over the first `length` bytes (at most all of them) as a string
    // with room for an eighth more past them, untouched, where a text can be
    // joined into CR LF lines (see TStringList::NormalizeText). A read
    // buffer is handed over as it is; a mapping is copied piece by piece,
    // each piece of it given back once copied, and then unmapped, so that
    // the bytes are not held twice. Bytes() is empty afterwards.
    std::string TakeBytes(std::size_t length);

private:
    void readStream(std::size_t maxBytes, StreamEnd end, Outcome &outcome);

    std::string m_path;
    OpenedFile m_file;
    bool m_loaded = false;
    void *m_mapping = nullptr;
    std::size_t m_mappedLength = 0;
    std::string m_buffer;
    std::string_view m_bytes;
};

} // namespace ardvane
