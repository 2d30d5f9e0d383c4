// Bytes that grow at their end without moving: what fits in the room set
// aside, what does not, and the room given back.

#include "core/base/memoryadvice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

using namespace ardvane;

namespace {

// Each row appends its pieces in order to a buffer of the given room and
// expects each append's answer and the bytes at the end.
TEST(ReservedBuffer, PiecesThatFitAreAppendedAndOneThatDoesNotIsRefusedWhole)
{
    const std::string mebibyte(std::size_t{1} << 20, 'm');
    const struct
    {
        const char *name;
        std::size_t capacity;
        std::vector<std::string> pieces;
        std::vector<bool> taken;
        std::string bytes;
    } rows[] = {
        {"pieces that fit", 10, {"abc", "", "defg"}, {true, true, true}, "abcdefg"},
        {"pieces that fill the room exactly", 6, {"abc", "def"}, {true, true}, "abcdef"},
        {"a piece one byte too long", 6, {"abc", "defg", "de"}, {true, false, true}, "abcde"},
        {"no room", 0, {"", "a"}, {true, false}, ""},
        {"megabytes in a large room",
         std::size_t{5} << 20,
         {mebibyte, mebibyte, mebibyte, mebibyte, mebibyte, "x"},
         {true, true, true, true, true, false},
         mebibyte + mebibyte + mebibyte + mebibyte + mebibyte},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ReservedBuffer buffer(row.capacity);
        const char *first = buffer.View().data();
        // Even an empty text has an address, for a text shared by position.
        EXPECT_NE(first, nullptr);
        for (std::size_t i = 0; i < row.pieces.size(); ++i) {
            EXPECT_EQ(buffer.Append(row.pieces[i]), row.taken[i]) << "piece " << i;
            EXPECT_EQ(buffer.View().data(), first) << "the bytes moved";
        }
        EXPECT_EQ(buffer.View(), row.bytes);
        EXPECT_EQ(buffer.Size(), row.bytes.size());
        EXPECT_EQ(buffer.Capacity(), row.capacity);
    }
}

// Trimming keeps the bytes where they are and leaves no room past them.
TEST(ReservedBuffer, TrimmingKeepsTheBytesAndLeavesNoRoom)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        ReservedBuffer buffer(std::size_t{64} << 20);
        const std::string bytes(size, 'b');
        ASSERT_TRUE(buffer.Append(bytes));
        const char *first = buffer.View().data();
        buffer.Trim();
        EXPECT_EQ(buffer.View().data(), first);
        EXPECT_EQ(buffer.View(), bytes);
        EXPECT_EQ(buffer.Capacity(), size);
        EXPECT_FALSE(buffer.Append("x"));
        EXPECT_TRUE(buffer.Append(""));
        EXPECT_EQ(buffer.View(), bytes);
    }
}

// The resident memory of this process, in bytes.
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The room is address space: setting a gigabyte aside takes no memory, and
// only what is written is taken.
TEST(ReservedBuffer, RoomNeverWrittenTakesNoMemory)
{
    const std::size_t before = residentBytes();
    ASSERT_GT(before, 0u);
    ReservedBuffer buffer(std::size_t{1} << 30);
    ASSERT_TRUE(buffer.Append(std::string(1000, 'a')));
    EXPECT_LT(residentBytes(), before + (std::size_t{16} << 20));
}

} // namespace
