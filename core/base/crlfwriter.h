#pragma once
// Writes bytes that arrive in pieces as the string list's text form, without
// ever holding the lines: what comes out is exactly what loading all the
// bytes with TStringList::SetText and writing them with WriteText gives.
//
// The rules, as they apply to a stream:
//   - CR LF, a lone LF and a lone CR each end a line, and every line ends in
//     CR LF in the output (LF CR is two line ends);
//   - a last line without a line end gets CR LF at Finish;
//   - a NUL byte ends the text: it and everything after it are dropped.
// A CR at the end of one piece ends its line at once; an LF at the start of
// the next piece is then the second half of that line end and is skipped.
//
// The output goes to the sink in blocks of the size given (the last one
// shorter), so that a file behind it is written in few large writes; bytes
// already in CR LF form are copied through in long runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace ardvane {

class CrLfWriter
{
public:
    using Sink = std::function<void(std::string_view)>;
    static constexpr std::size_t kDefaultBlockBytes = std::size_t{1} << 20;

    // Where a block may be written instead of into the writer's own memory:
    // asked whenever a block begins, it gives the room the block may fill
    // (of up to the block size), or nothing (fewer than 2 bytes) for a
    // block of the writer's own. The sink is then handed the bytes written
    // there, so that a sink that keeps the text keeps it without a copy.
    using Room = std::function<std::span<char>()>;

    // `blockBytes` must be at least 2 (room for one CR LF).
    explicit CrLfWriter(Sink sink, std::size_t blockBytes = kDefaultBlockBytes);
    CrLfWriter(Sink sink, Room room, std::size_t blockBytes = kDefaultBlockBytes);
    CrLfWriter(const CrLfWriter &) = delete;
    CrLfWriter &operator=(const CrLfWriter &) = delete;
    ~CrLfWriter();

    // Takes the next piece. Bytes after a NUL, and after Finish, are ignored.
    // What the sink throws is let through; the writer is then of no further
    // use.
    void Write(std::string_view bytes);
    // Ends the text: the last line's CR LF when it has none, and the bytes
    // still in the block, go to the sink. Later calls do nothing.
    void Finish();
    // Hands the bytes in the block to the sink now, for a reader that must
    // not wait for a block to fill (a page that arrives slowly). The text is
    // the same however often it is called.
    void Flush() { flush(); }

    // The bytes handed to the sink so far.
    std::uint64_t Written() const { return m_written; }

private:
    // Makes m_block ready for bytes: the room given, or the writer's own.
    void beginBlock();
    void append(const char *from, const char *to);
    // Appends the line [from, to) and CR LF after it.
    void appendLine(const char *from, const char *to);
    void flush();

    Sink m_sink;
    Room m_room;
    std::unique_ptr<char[]> m_ownBlock;
    // The block being filled (none between blocks), how much it takes, and
    // how much of it is used.
    char *m_block = nullptr;
    std::size_t m_blockRoom = 0;
    std::size_t m_blockBytes;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0;
    bool m_lineOpen = false; // bytes of a line have been taken and its end has not
    bool m_skipLf = false;   // the last piece ended in CR: a first LF belongs to it
    bool m_ended = false;    // a NUL or Finish has ended the text
};

} // namespace ardvane
