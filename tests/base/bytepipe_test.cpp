// Bytes handed from one thread to another through a small ring: all of them
// come out, in order, however the writes and reads are cut, and neither
// side is left waiting when the other ends.

#include "core/base/bytepipe.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

using namespace ardvane;

namespace {

std::string randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST(BytePipeTest, EveryByteComesOutInOrderThroughASmallRing)
{
    const std::string bytes = randomBytes(20000, 1);
    const struct
    {
        std::size_t capacity;
        std::size_t mostWritten; // per write
        std::size_t mostRead;    // per read
        bool complete;
    } rows[] = {
        {1, 3, 1, true},
        {7, 97, 5, true},
        {7, 5, 97, false},
        {4096, 65536, 1000, true},
        {1 << 20, 30000, 256 << 10, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "ring " << row.capacity << ", writes of "
                                        << row.mostWritten << ", reads of " << row.mostRead);
        BytePipe pipe(row.capacity);
        std::thread writer([&] {
            std::mt19937 random(2);
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t count =
                    std::min<std::size_t>(1 + random() % row.mostWritten, bytes.size() - at);
                EXPECT_TRUE(pipe.Write(std::string_view(bytes).substr(at, count)));
                at += count;
            }
            pipe.Close(row.complete);
        });
        std::string read;
        std::string piece(row.mostRead, '\0');
        std::mt19937 random(3);
        for (;;) {
            const std::size_t most = 1 + random() % row.mostRead;
            const std::size_t got = pipe.Read(piece.data(), most);
            ASSERT_LE(got, most);
            if (got == 0)
                break;
            read.append(piece, 0, got);
        }
        writer.join();
        EXPECT_TRUE(read == bytes) << "the bytes differ";
        EXPECT_EQ(pipe.Complete(), row.complete);
        // The end stays the end.
        EXPECT_EQ(pipe.Read(piece.data(), 1), 0u);
    }
}

// A reader that stops (its analysis failed) lets a writer waiting for room
// go on, and every later write drops its bytes at once.
TEST(BytePipeTest, AReaderThatStopsReleasesTheWriter)
{
    BytePipe pipe(16);
    bool accepted = true;
    std::thread writer([&] { accepted = pipe.Write(std::string(1000, 'x')); });
    char piece[4];
    ASSERT_EQ(pipe.Read(piece, sizeof piece), 4u);
    pipe.StopReading();
    writer.join();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(pipe.Write("more"));
}

// A reader waiting for bytes wakes when the writer ends without any.
TEST(BytePipeTest, AReaderWaitingWakesAtTheEnd)
{
    BytePipe pipe;
    std::thread writer([&] { pipe.Close(false); });
    char piece[4];
    EXPECT_EQ(pipe.Read(piece, sizeof piece), 0u);
    writer.join();
    EXPECT_FALSE(pipe.Complete());
}
