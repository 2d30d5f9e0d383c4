#pragma once
// A page handed to the key parser piece by piece (a TextSource): a file, or
// the bytes that another thread hands over as they arrive (see BytePipe), is
// read a piece at a time into one buffer that is used again and again, so
// that a scan of a large page touches about a megabyte of memory that stays
// in the cache, instead of as much fresh memory as the page (which costs
// more than the reading on some systems, virtual machines above all).
//
// The buffer holds the bytes from the last offset released on. Before it
// reads the next piece it lets go of the bytes before that offset: while
// what is kept fills at most half of the buffer, it moves to the front;
// only when it fills more does the buffer grow, to twice its size. Each move
// leaves at least half of the buffer (four pieces' room) to be read into
// before the next, so every byte is moved a bounded number of times on
// average and the time stays linear in the page. An ordinary page is held
// in four pieces' room. One whose finds all stay open (a start text
// repeated to its end) is held whole: when the buffer first outgrows its
// room, it moves into address space set aside for as much as the rest of
// the page may need (when its size was given with SetMostBytes; otherwise
// for twice its size), where it grows without moving again and takes memory
// only where it is written.

#include "core/base/memoryadvice.h"
#include "core/parser/textsource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace ardvane {

class PieceTextSource : public TextSource
{
public:
    // What the text is made of the bytes read.
    enum class Form {
        // Its lines, each ended by CR LF, as the string list writes them
        // (see CrLfWriter): CR LF, a lone LF and a lone CR each end a line, a
        // last line without a line end gets one, and the text ends at the
        // first NUL byte, where the reading stops. The text a page named by
        // the user is analysed in.
        Joined,
        // The bytes as they are: for bytes in that form already (the lines a
        // fetch makes of a page as it arrives).
        AsIs,
    };

    // Reads at most `most` (at least 1) bytes into `into`, waiting until
    // there are some; 0 once there are no more. What it throws ends the
    // analysis.
    using ReadPiece = std::function<std::size_t(char *into, std::size_t most)>;

    static constexpr std::size_t kDefaultPieceBytes = std::size_t{256} << 10;

    // Reads the descriptor `fd`, which stays the caller's (and stays open
    // while this source is used), from where it stands to its end as read(2)
    // gives it (a pipe too). `path` names the file in failures. `pieceBytes`
    // (at least 1) is the most one read asks for.
    PieceTextSource(int fd, std::string path, Form form,
                    std::size_t pieceBytes = kDefaultPieceBytes);
    // Reads whatever `read` gives, to its end.
    PieceTextSource(ReadPiece read, Form form, std::size_t pieceBytes = kDefaultPieceBytes);
    ~PieceTextSource() override;
    PieceTextSource(const PieceTextSource &) = delete;
    PieceTextSource &operator=(const PieceTextSource &) = delete;

    std::string_view Held() const override { return {m_buffer + m_begin, m_end - m_begin}; }
    std::size_t First() const override { return m_first; }
    // Reads pieces until one adds to the text (a piece may add nothing: an
    // LF that ends the CR of the piece before), or until the file ends.
    // Throws EFOpenError "Cannot open file "<full path>". <reason>" when the
    // system fails to read.
    bool More() override;
    void Release(std::size_t offset) override;

    // Reads no more than `bytes` bytes in all, before any is read: a file
    // whose size was looked at is read no further, however it grows.
    void SetMostBytes(std::uint64_t bytes) { m_mostBytes = bytes; }

    // The size of the buffer now: for the tests of how much is held.
    std::size_t BufferBytes() const { return m_capacity; }

private:
    // Reads at most `most` (at least 1) bytes into `into`: as many as one
    // read gives, none past `mostBytes`; 0 at the end.
    std::size_t readPiece(char *into, std::size_t most);
    // Lets go of the released bytes and makes sure there is room for a piece
    // after the held ones, moving them or growing the buffer.
    void makeRoom();
    // Moves the held bytes to the front of new room of `room` bytes, which
    // the buffer may grow into where it stands.
    void moveTo(std::uint64_t room);
    // Appends the piece [from, to) as the Joined form makes it.
    void appendJoined(const char *from, const char *to);
    // Ends a Joined text: its last line's CR LF, when it has none.
    void endJoined();

    ReadPiece m_read;
    Form m_form;
    std::size_t m_pieceBytes;
    // The bytes still to be read at most, and those read so far.
    std::uint64_t m_mostBytes = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t m_bytesRead = 0;

    // The buffer is the first m_capacity bytes of the m_reserved set aside
    // in m_room, at m_buffer.
    std::unique_ptr<ReservedRoom> m_room;
    char *m_buffer = nullptr;
    std::size_t m_reserved = 0;
    std::size_t m_capacity = 0;
    // The held bytes are [m_begin, m_end) of the buffer; m_buffer[m_begin]
    // is byte m_first of the text.
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_first = 0;
    std::size_t m_released = 0;

    // The raw piece the Joined form is made from.
    std::unique_ptr<char[]> m_piece;
    bool m_lineOpen = false; // a line's bytes are in the text and its end is not
    bool m_skipLf = false;   // the last piece ended in CR: a first LF belongs to it
    bool m_ended = false;    // nothing more comes: the file's end or a NUL
};

} // namespace ardvane
