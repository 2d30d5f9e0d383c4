// The batched output of the finds: whatever the finds' lengths and however
// they mix with whole records, the stream gets exactly the bytes queued, in
// order, and a reader that has gone is told apart from a failed write.

#include "cli/resultwriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

using namespace ardvane;

namespace {

// What was written to a temporary stream, read back.
std::string contentsOf(std::FILE *stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string bytes;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, stream)) > 0;)
        bytes.append(piece, got);
    return bytes;
}

} // namespace

TEST(ResultWriterTest, WritesEveryFindInOrderWhateverItsLength)
{
    constexpr std::size_t kBatch = std::size_t{64} << 10;
    const std::size_t lengths[] = {0,          1, 40,         kBatch - 1, kBatch, kBatch + 1,
                                   3 * kBatch, 2, kBatch / 2, kBatch / 2, 17,     5 * kBatch + 3};
    for (const char terminator : {'\n', '\0'}) {
        std::FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::string expected;
        {
            ResultWriter writer(stream, terminator);
            // Something the stream holds itself goes first.
            std::fputs("head ", stream);
            expected += "head ";
            // An empty find that points at nothing at all.
            writer.add(std::string_view());
            expected += terminator;
            char letter = 'a';
            for (const std::size_t length : lengths) {
                const std::string find(length, letter++);
                writer.add(find);
                expected += find;
                expected += terminator;
                // A whole record between the finds.
                const std::string record = "{" + std::to_string(length) + "}";
                writer.write(record);
                expected += record;
            }
            writer.flush();
        }
        EXPECT_TRUE(contentsOf(stream) == expected) << "the output differs";
        std::fclose(stream);
    }
}

TEST(ResultWriterTest, AReaderThatHasGoneIsOutputClosed)
{
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    std::FILE *stream = ::fdopen(ends[1], "w");
    ASSERT_NE(stream, nullptr);
    ResultWriter writer(stream, '\n');
    writer.add("a find");
    EXPECT_THROW(writer.flush(), OutputClosed);
    std::fclose(stream);
}
