// The CR LF writer: bytes that arrive in pieces come out as the string list
// would write them after loading them whole, whatever the pieces.

#include "core/base/crlfwriter.h"
#include "core/base/stringlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace ardvane;
using namespace std::string_literals;

namespace {

// What the writer handed on, block by block.
struct Written
{
    std::vector<std::string> blocks;

    std::string text() const
    {
        std::string all;
        for (const std::string &block : blocks)
            all += block;
        return all;
    }
};

// With `flushEach`, the block goes out after every piece, as for a page that
// arrives slowly.
Written writePieces(const std::vector<std::string> &pieces,
                    std::size_t blockBytes = CrLfWriter::kDefaultBlockBytes, bool flushEach = false)
{
    Written written;
    CrLfWriter writer([&written](std::string_view block) { written.blocks.emplace_back(block); },
                      blockBytes);
    for (const std::string &piece : pieces) {
        writer.Write(piece);
        if (flushEach)
            writer.Flush();
    }
    writer.Finish();
    EXPECT_EQ(writer.Written(), written.text().size());
    return written;
}

// A sink that keeps the text in memory of its own and offers its room to the
// writer, as the page's text does: a block written there only joins the
// text. `roomBytes` bounds each room offered, and the memory holds
// `capacity` bytes: once it is full, no room is offered, and a block from
// elsewhere is copied in while it fits.
struct RoomSink
{
    std::vector<char> memory;
    std::size_t size = 0;
    std::size_t roomBytes;
    std::size_t inPlace = 0; // blocks that were written in the room
    std::size_t copied = 0;  // blocks that came from elsewhere

    RoomSink(std::size_t capacity, std::size_t room) : memory(capacity), roomBytes(room) {}

    std::span<char> room()
    {
        return {memory.data() + size, std::min(roomBytes, memory.size() - size)};
    }
    void take(std::string_view block)
    {
        if (block.data() == memory.data() + size) {
            ++inPlace;
        } else {
            ASSERT_LE(block.size(), memory.size() - size) << "the memory is full";
            std::copy(block.begin(), block.end(), memory.begin() + std::ptrdiff_t(size));
            ++copied;
        }
        size += block.size();
    }
    std::string text() const { return std::string(memory.data(), size); }
};

std::string writeIntoRoom(RoomSink &sink, const std::vector<std::string> &pieces,
                          std::size_t blockBytes, bool flushEach = false)
{
    CrLfWriter writer([&sink](std::string_view block) { sink.take(block); },
                      [&sink] { return sink.room(); }, blockBytes);
    for (const std::string &piece : pieces) {
        writer.Write(piece);
        if (flushEach)
            writer.Flush();
    }
    writer.Finish();
    EXPECT_EQ(writer.Written(), sink.size);
    return sink.text();
}

// The string list's own text of the bytes loaded whole.
std::string listText(const std::string &bytes)
{
    TStringList list;
    list.SetText(std::string_view(bytes));
    return list.Text();
}

} // namespace

TEST(CrLfWriterTest, LineEndsBecomeCrLfAcrossPieces)
{
    const struct
    {
        const char *name;
        std::vector<std::string> pieces;
        std::string text;
    } rows[] = {
        {"nothing", {}, ""},
        {"empty pieces", {"", ""}, ""},
        {"a last line gets its CR LF", {"abc"}, "abc\r\n"},
        {"CR LF stays", {"a\r\nb\r\n"}, "a\r\nb\r\n"},
        {"lone LF", {"a\nb\n"}, "a\r\nb\r\n"},
        {"lone CR", {"a\rb\r"}, "a\r\nb\r\n"},
        {"LF CR is two line ends", {"a\n\rb"}, "a\r\n\r\nb\r\n"},
        {"CR CR LF is two line ends", {"\r\r\n"}, "\r\n\r\n"},
        {"CR LF split between pieces", {"a\r", "\nb"}, "a\r\nb\r\n"},
        {"CR LF split by an empty piece", {"a\r", "", "\nb"}, "a\r\nb\r\n"},
        {"a CR at a piece's end before other text", {"a\r", "b"}, "a\r\nb\r\n"},
        {"a CR at the very end", {"a\r"}, "a\r\n"},
        {"a line split between pieces", {"ab", "c\n", "d"}, "abc\r\nd\r\n"},
        {"a NUL ends the text", {"a\nb\0c\nd"s}, "a\r\nb\r\n"},
        {"a NUL in a later piece", {"ab", "\0c"s, "d\n"}, "ab\r\n"},
        {"a NUL after a line end", {"a\r", "\0b"s}, "a\r\n"},
        {"a NUL first", {"\0abc"s}, ""},
        {"a NUL after CR before LF", {"a\r\0\n"s}, "a\r\n"},
        {"tabs and high bytes kept", {"\t\xe9x\n"}, "\t\xe9x\r\n"},
        {"long runs between line ends",
         {std::string(100, 'x') + "\n" + std::string(20, 'y')},
         std::string(100, 'x') + "\r\n" + std::string(20, 'y') + "\r\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(writePieces(row.pieces).text(), row.text);
        EXPECT_EQ(writePieces(row.pieces, CrLfWriter::kDefaultBlockBytes, true).text(), row.text)
            << "flushed after every piece";
        std::string whole;
        for (const std::string &piece : row.pieces)
            whole += piece;
        EXPECT_EQ(listText(whole), row.text) << "the table disagrees with the string list";
    }
}

// The sink gets few, large writes: every block but the last is full, and a
// run longer than a block may go out in one.
TEST(CrLfWriterTest, TheOutputGoesOutInFullBlocks)
{
    const std::string page = "one\n\ntwo\r\nthree\rfour " + std::string(40, 'x') + "\nend";
    for (const std::size_t blockBytes : {2u, 3u, 7u, 16u, 1000u}) {
        SCOPED_TRACE(blockBytes);
        const Written written = writePieces({page.substr(0, 5), page.substr(5)}, blockBytes);
        EXPECT_EQ(written.text(), listText(page));
        ASSERT_FALSE(written.blocks.empty());
        for (std::size_t i = 0; i + 1 < written.blocks.size(); ++i)
            EXPECT_GE(written.blocks[i].size(), blockBytes) << "block " << i;
    }
    EXPECT_EQ(writePieces({"abc"}, 1000).blocks.size(), 1u);
    EXPECT_TRUE(writePieces({"\0abc"s}).blocks.empty()) << "an empty text writes nothing";
}

TEST(CrLfWriterTest, NothingIsTakenAfterFinish)
{
    std::string text;
    CrLfWriter writer([&text](std::string_view block) { text += block; }, 4);
    writer.Write("ab");
    writer.Finish();
    writer.Write("cd\n");
    writer.Finish();
    EXPECT_EQ(text, "ab\r\n");
}

// Every split of every short text over the bytes that matter, against the
// string list loading the text whole.
TEST(CrLfWriterTest, EverySplitAgreesWithTheStringList)
{
    std::mt19937 random(20261215);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0'};
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i)
            bytes += alphabet[pick(random)];
        // NULs are rarer on a page: most texts keep their whole length.
        if (round % 2 == 0)
            std::erase(bytes, '\0');
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const std::string expected = listText(bytes);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            for (const std::size_t second : {cut, cut + (bytes.size() - cut) / 2}) {
                const std::vector<std::string> pieces = {
                    bytes.substr(0, cut), bytes.substr(cut, second - cut), bytes.substr(second)};
                ASSERT_EQ(writePieces(pieces, 3).text(), expected)
                    << "cut at " << cut << ", " << second;
            }
        }
        std::vector<std::string> bytewise;
        for (const char c : bytes)
            bytewise.emplace_back(1, c);
        ASSERT_EQ(writePieces(bytewise, 2).text(), expected) << "byte by byte";
        // Into the room a sink offers: rooms larger and smaller than the
        // block, and rooms too small to take a line end.
        for (const std::size_t roomBytes : {1u, 2u, 5u, 1000u}) {
            RoomSink halves(expected.size() + 1, roomBytes);
            ASSERT_EQ(
                writeIntoRoom(
                    halves, {bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)}, 4),
                expected)
                << "room of " << roomBytes;
            RoomSink slowly(expected.size() + 1, roomBytes);
            ASSERT_EQ(writeIntoRoom(slowly, bytewise, 3, true), expected)
                << "room of " << roomBytes << ", byte by byte";
        }
    }
}

// A block written into the room a sink offers is handed over where it lies,
// without a copy; where no room is offered (or too little), the writer's own
// block goes out as before.
TEST(CrLfWriterTest, BlocksInTheRoomGivenAreHandedOverInPlace)
{
    std::string page;
    for (int i = 0; i < 2000; ++i)
        page += "<a href=\"" + std::to_string(i) + "\">\n";
    const std::string expected = listText(page);
    const struct
    {
        const char *name;
        std::size_t capacity;
        std::size_t roomBytes;
        bool allInPlace;
    } rows[] = {
        {"room for all", expected.size() + 1, 1u << 20, true},
        {"rooms smaller than a block", expected.size() + 1, 100, true},
        {"no room", expected.size() + 1, 1, false},
        {"room for a part", expected.size() / 3, 1u << 20, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Room is offered within the first `capacity` bytes; blocks that come
        // from elsewhere are copied in past them.
        RoomSink sink(expected.size() + 1, row.roomBytes);
        const std::size_t offered = row.capacity;
        CrLfWriter writer([&sink](std::string_view block) { sink.take(block); },
                          [&sink, offered]() -> std::span<char> {
                              if (sink.size >= offered)
                                  return {};
                              return sink.room().first(
                                  std::min(sink.room().size(), offered - sink.size));
                          },
                          4096);
        for (std::size_t at = 0; at < page.size(); at += 1000)
            writer.Write(std::string_view(page).substr(at, 1000));
        writer.Finish();
        EXPECT_EQ(sink.text(), expected);
        EXPECT_GT(sink.inPlace + sink.copied, 1u);
        EXPECT_EQ(sink.copied == 0, row.allInPlace);
        EXPECT_EQ(sink.inPlace > 0, row.roomBytes >= 2);
    }
}
