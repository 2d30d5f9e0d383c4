// Reading a file's text, and viewing a file's bytes where they lie: which
// files are taken at a name, where the text ends, and the limit on its
// length. Writing all of a buffer to a descriptor.

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/mappedfile.h"
#include "tests/support/temporaryfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ardvane;

namespace {

namespace fs = std::filesystem;

// What a TextFile made this way reads, as one text for the tables: "no file",
// "too long (size)" or the text between quotes.
std::string readAs(const std::string &path, FileKinds kinds, std::size_t maxBytes = 1 << 20)
{
    TextFile file(path, kinds);
    if (!file.IsOpen())
        return "no file";
    const TextFile::Text text = file.ReadText(maxBytes);
    if (text.tooLong)
        return "too long (" + std::to_string(text.size) + ")";
    return "\"" + text.bytes + "\"";
}

// The same for a MappedFile, which also tells whether the bytes were mapped:
// "mapped \"...\"" or "read \"...\"".
std::string viewAs(const std::string &path, FileKinds kinds, std::size_t maxBytes = 1 << 20,
                   MappedFile::StreamEnd end = MappedFile::StreamEnd::AtFirstNul,
                   MappedFile::RegularFile regular = MappedFile::RegularFile::Mapped)
{
    MappedFile file(path, kinds);
    if (!file.IsOpen())
        return "no file";
    const MappedFile::Outcome outcome = file.Load(maxBytes, end, regular);
    if (outcome.tooLong)
        return "too long (" + std::to_string(outcome.size) + ")";
    return std::string(file.Mapped() ? "mapped" : "read") + " \"" + std::string(file.Bytes()) +
           "\"";
}

// viewAs without the word that tells how the bytes came.
std::string viewedText(const std::string &path, FileKinds kinds, std::size_t maxBytes = 1 << 20)
{
    const std::string viewed = viewAs(path, kinds, maxBytes);
    const std::size_t quote = viewed.find('"');
    return quote == std::string::npos ? viewed : viewed.substr(quote);
}

class TextFileTest : public ::testing::Test
{
protected:
    TextFileTest()
    {
        // A reading that waits for ever ends the test program instead of
        // hanging it.
        ::alarm(60);
    }
    ~TextFileTest() override
    {
        ::alarm(0);
        for (int fd : m_pipeEnds)
            ::close(fd);
    }

    std::string path(const std::string &name) const { return m_folder.pathOf(name); }
    std::string folder() const { return m_folder.path().string(); }
    std::string file(const std::string &name, const std::string &bytes)
    {
        WriteNewFile(path(name), bytes);
        return path(name);
    }
    std::string link(const std::string &name, const std::string &target)
    {
        fs::create_symlink(target, path(name));
        return path(name);
    }
    std::string fifo(const std::string &name)
    {
        EXPECT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
        return path(name);
    }
    // A pipe holding `bytes`, its writing end open for as long as the test
    // runs unless `closed`; its name is the reading end's.
    std::string pipeHolding(const std::string &bytes, bool closed)
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        m_pipeEnds.push_back(ends[0]);
        if (closed)
            ::close(ends[1]);
        else
            m_pipeEnds.push_back(ends[1]);
        return "/proc/self/fd/" + std::to_string(ends[0]);
    }

    ardvane::testing::TemporaryFolder m_folder{"fileio-test"};
    std::vector<int> m_pipeEnds;
};

TEST_F(TextFileTest, WhichFilesAreTakenAtTheName)
{
    const std::string page = file("page.html", "text");
    const struct
    {
        const char *name;
        std::string path;
        const char *regularOnly;
        const char *any;
        // A pipe is empty once read: the view gets one of its own.
        bool readOnce = false;
    } rows[] = {
        {"a regular file", page, "\"text\"", "\"text\""},
        {"an empty file", file("empty.html", ""), "\"\"", "\"\""},
        {"a link to a regular file", link("link.html", page), "no file", "\"text\""},
        {"a link to a device of zeros", link("zeros", "/dev/zero"), "no file", "\"\""},
        {"a device of zeros", "/dev/zero", "no file", "\"\""},
        {"a dangling link", link("dangling", path("gone")), "no file", "no file"},
        {"a folder", folder(), "no file", "no file"},
        {"a link to a folder", link("folder", folder()), "no file", "no file"},
        {"a missing file", path("missing.html"), "no file", "no file"},
        {"a path under a file", page + "/deeper", "no file", "no file"},
        {"an empty name", "", "no file", "no file"},
        {"a pipe whose writer is gone", pipeHolding("piped", true), "no file", "\"piped\"", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readAs(row.path, FileKinds::RegularOnly), row.regularOnly);
        EXPECT_EQ(readAs(row.path, FileKinds::Any), row.any);
        // A view takes the same files at a name.
        const std::string again = row.readOnce ? pipeHolding("piped", true) : row.path;
        EXPECT_EQ(viewedText(again, FileKinds::RegularOnly), row.regularOnly);
        EXPECT_EQ(viewedText(again, FileKinds::Any), row.any);
    }
}

// A pipe with no writer makes a waiting open() wait for ever; the scratch
// file's reading must not even open it.
TEST_F(TextFileTest, APipeWithoutAWriterIsNoFileAndDoesNotWait)
{
    EXPECT_EQ(readAs(fifo("fifo.html"), FileKinds::RegularOnly), "no file");
    EXPECT_EQ(viewAs(path("fifo.html"), FileKinds::RegularOnly), "no file");
}

TEST_F(TextFileTest, TheTextEndsAtTheFirstNulAndNothingAfterItIsAwaited)
{
    using namespace std::string_literals;
    const struct
    {
        const char *name;
        std::string path;
        const char *text;
    } rows[] = {
        {"a file", file("nul.html", "a\nb\0c\nd"s), "\"a\nb\""},
        {"a file that begins with NUL", file("lead.html", "\0abc"s), "\"\""},
        {"a file with a NUL far in", file("far.html", std::string(300000, 'x') + "\0y"s), nullptr},
        // The writer stays: only the NUL can end this text.
        {"a pipe that stays open", pipeHolding("a\0b"s, false), "\"a\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string expected = row.text ? row.text : "\"" + std::string(300000, 'x') + "\"";
        EXPECT_EQ(readAs(row.path, FileKinds::Any), expected);
    }
}

TEST_F(TextFileTest, ATextLongerThanTheLimitIsRefused)
{
    const std::string exact = file("exact.html", std::string(1000, 'x'));
    const std::string over = file("over.html", std::string(1001, 'x'));
    const std::string nulWithin = file("nul.html", std::string(999, 'x') + std::string(9, '\0'));
    // All zeros: a reading would find an empty text at once, so "too long"
    // shows that the size alone refused it.
    const std::string huge = file("huge.html", "");
    fs::resize_file(huge, std::uintmax_t{3} << 30);
    struct Row
    {
        const char *name;
        std::string path;
        std::string result;
    };
    // A view refuses by the same rules; it keeps what follows a NUL in a
    // file, which only counts against the limit all the same. Each reader
    // gets pipes of its own.
    for (const bool viewed : {false, true}) {
        const Row rows[] = {
            {"a file of the limit's length", exact, "\"" + std::string(1000, 'x') + "\""},
            {"a file one byte longer, by its size", over, "too long (1001)"},
            {"a file that is longer but whose text is not", nulWithin, "too long (1008)"},
            {"a file of three gigabytes, unread", huge, "too long (3221225472)"},
            {"a pipe of the limit's length", pipeHolding(std::string(1000, 'p'), true),
             "\"" + std::string(1000, 'p') + "\""},
            // The writer stays: the limit, not the pipe's end, stops the reading.
            {"a pipe that goes on past the limit", pipeHolding(std::string(4000, 'p'), false),
             "too long (0)"},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (viewed ? ", viewed" : ", read"));
            EXPECT_EQ(viewed ? viewedText(row.path, FileKinds::Any, 1000)
                             : readAs(row.path, FileKinds::Any, 1000),
                      row.result);
        }
    }
    EXPECT_EQ(readAs(huge, FileKinds::RegularOnly, std::size_t{3} << 30), "\"\"");
}

// A regular file is mapped and shows every byte, NULs included; a stream is
// read, up to its end or up to its first NUL as asked.
TEST_F(TextFileTest, AViewMapsARegularFileAndReadsAStream)
{
    using namespace std::string_literals;
    using End = MappedFile::StreamEnd;
    const struct
    {
        const char *name;
        std::string path;
        End end;
        std::string view;
    } rows[] = {
        {"a file", file("page.html", "a\r\nb"), End::AtFirstNul, "mapped \"a\r\nb\""},
        {"a file with a NUL", file("nul.html", "a\0b"s), End::AtFirstNul, "mapped \"a\0b\""s},
        {"an empty file", file("empty.html", ""), End::AtEnd, "read \"\""},
        {"a pipe with a NUL, to its end", pipeHolding("a\0b"s, true), End::AtEnd, "read \"a\0b\""s},
        {"a pipe with a NUL, to the NUL", pipeHolding("a\0b"s, false), End::AtFirstNul,
         "read \"a\""},
        {"a device of zeros, to the first NUL", "/dev/zero", End::AtFirstNul, "read \"\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(viewAs(row.path, FileKinds::Any, 1 << 20, row.end), row.view);
    }
}

// A regular file asked to be read is read whole, as a mapping would show
// it (a NUL byte does not end it), within the limit; anything else is read
// as ever.
TEST_F(TextFileTest, AViewReadsARegularFileWholeWhenAsked)
{
    using namespace std::string_literals;
    using End = MappedFile::StreamEnd;
    const struct
    {
        const char *name;
        std::string path;
        std::size_t maxBytes;
        std::string view;
    } rows[] = {
        {"a file", file("page.html", "a\r\nb"), 16, "read \"a\r\nb\""},
        {"a file with a NUL", file("nul.html", "a\0b"s), 16, "read \"a\0b\""s},
        {"an empty file", file("empty.html", ""), 16, "read \"\""},
        {"a file at the limit", file("full.html", "abcd"), 4, "read \"abcd\""},
        {"a file past the limit", file("long.html", "abcde"), 4, "too long (5)"},
        {"a pipe, to the NUL", pipeHolding("a\0b"s, false), 16, "read \"a\""},
        {"a device of zeros", "/dev/zero", 16, "read \"\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(viewAs(row.path, FileKinds::Any, row.maxBytes, End::AtFirstNul,
                         MappedFile::RegularFile::Read),
                  row.view);
    }
}

// The scan makes its scratch file anew each time: a view of the last one
// keeps its bytes while the next one is written at the same name.
TEST_F(TextFileTest, AViewKeepsItsBytesWhenTheNameGetsANewFile)
{
    const std::string name = file("scratch.html", "first page\r\n");
    MappedFile view(name, FileKinds::RegularOnly);
    ASSERT_TRUE(view.IsOpen());
    EXPECT_FALSE(view.Load(1 << 20).tooLong);
    ASSERT_TRUE(view.Mapped());
    NewPrivateFile next(name);
    next.Write("second\r\n");
    EXPECT_EQ(view.Bytes(), "first page\r\n");
    EXPECT_EQ(ReadWholeFile(name), "second\r\n");
}

// Bytes taken out of a view become a string of their own, with room to join
// lines in place, and the view lets go of them.
TEST_F(TextFileTest, BytesTakenFromAViewAreItsFirstBytesWithRoomToJoin)
{
    const std::string page = std::string(5 << 20, 'x') + "\ntail";
    const struct
    {
        const char *name;
        std::string path;
        MappedFile::RegularFile regular;
        bool mapped;
    } rows[] = {
        {"a mapped file", file("page.html", page), MappedFile::RegularFile::Mapped, true},
        {"a file read", file("read.html", page), MappedFile::RegularFile::Read, false},
        {"a pipe", pipeHolding(page.substr(0, 60000), true), MappedFile::RegularFile::Mapped,
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        MappedFile view(row.path, FileKinds::Any);
        ASSERT_FALSE(view.Load(SIZE_MAX, MappedFile::StreamEnd::AtEnd, row.regular).tooLong);
        EXPECT_EQ(view.Mapped(), row.mapped);
        const std::size_t length = view.Bytes().size() - 3;
        const std::string taken = view.TakeBytes(length);
        EXPECT_EQ(taken, page.substr(0, length));
        EXPECT_GE(taken.capacity(), length + length / 8);
        EXPECT_TRUE(view.Bytes().empty());
        EXPECT_FALSE(view.Mapped());
    }
}

TEST_F(TextFileTest, AFileThatIsThereButCannotBeOpenedIsAFailure)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens a file without read permission all the same";
    const std::string locked = file("locked.html", "text");
    fs::permissions(locked, fs::perms::none);
    for (FileKinds kinds : {FileKinds::RegularOnly, FileKinds::Any}) {
        try {
            TextFile opened(locked, kinds);
            FAIL() << "opened";
        } catch (const EFOpenError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + locked + "\". Permission denied");
        }
        try {
            MappedFile viewed(locked, kinds);
            FAIL() << "opened for a view";
        } catch (const EFOpenError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + locked + "\". Permission denied");
        }
    }
}

// The command-line scanner's private scratch file: made once under a new
// name, for this user alone, and written through the descriptor it was
// made with.
using PrivateFileTest = TextFileTest;

TEST_F(PrivateFileTest, AFileOfANewNameIsPrivateAndWrittenAsCreated)
{
    const std::string pattern = path("scan-XXXXXX");
    NewPrivateFile first(NewPrivateFile::UniqueName(), pattern);
    NewPrivateFile second(NewPrivateFile::UniqueName(), pattern);
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(first.Path().rfind(path("scan-"), 0), 0u) << first.Path();
    EXPECT_EQ(first.Path().size(), pattern.size());
    EXPECT_EQ(fs::status(first.Path()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    first.Write("page\r\n");
    EXPECT_EQ(ReadWholeFile(first.Path()), "page\r\n");
    try {
        NewPrivateFile nowhere(NewPrivateFile::UniqueName(), path("missing/scan-XXXXXX"));
        FAIL() << "created";
    } catch (const EFCreateError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path("missing/scan-XXXXXX") +
                                             "\". No such file or directory");
    }
}

// Room set aside ahead of the writes is given back at the close: the file
// holds its bytes and takes no more of the disk than they need, also when it
// was cut short meanwhile (a page that failed).
TEST_F(PrivateFileTest, RoomSetAsideAheadIsGivenBackAtTheClose)
{
    const struct
    {
        const char *name;
        bool cutShort;
        std::uintmax_t size;
    } rows[] = {
        {"written", false, 4096 + 6},
        {"cut short", true, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = path("tmp.html");
        {
            NewPrivateFile file(name);
            file.ReserveRoom(std::uint64_t{32} << 20);
            file.Write(std::string(4096, 'x') + "page\r\n");
            if (row.cutShort) {
                ASSERT_EQ(::truncate(name.c_str(), 0), 0);
            }
        }
        EXPECT_EQ(fs::file_size(name), row.size);
        struct stat status;
        ASSERT_EQ(::stat(name.c_str(), &status), 0);
        EXPECT_LE(static_cast<std::uintmax_t>(status.st_blocks) * 512, row.size + 65536);
    }
}

// The window's cache folder: made where it is missing, for this user alone,
// without touching the folders already there.
using PrivateFoldersTest = TextFileTest;

TEST_F(PrivateFoldersTest, NewFoldersArePrivateAndExistingOnesAreLeftAlone)
{
    fs::create_directories(path("old"));
    fs::permissions(path("old"), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::perms oldMode = fs::status(path("old")).permissions();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "made" : "made again");
        EXPECT_EQ(MakePrivateFolders(path("old/new/newer")), std::error_code());
        EXPECT_EQ(fs::status(path("old")).permissions(), oldMode);
        EXPECT_EQ(fs::status(path("old/new")).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(path("old/new/newer")).permissions(), fs::perms::owner_all);
    }
    // A link to a folder on the way counts as the folder.
    link("linked", path("old"));
    EXPECT_EQ(MakePrivateFolders(path("linked/through/")), std::error_code());
    EXPECT_TRUE(fs::is_directory(path("old/through")));
}

TEST_F(PrivateFoldersTest, AFolderThatCannotBeMadeSaysWhy)
{
    const std::string plain = file("plain", "a file, not a folder");
    const struct
    {
        const char *name;
        std::string path;
        std::errc error;
    } rows[] = {
        {"a file at the name", plain, std::errc::not_a_directory},
        {"a folder under a file", plain + "/deeper/cache", std::errc::not_a_directory},
        {"a dangling link at the name", link("dangling", path("gone")), std::errc::not_a_directory},
        {"an empty path", "", std::errc::no_such_file_or_directory},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MakePrivateFolders(row.path), std::make_error_code(row.error));
    }
    EXPECT_EQ(ReadWholeFile(plain), "a file, not a folder");
    EXPECT_FALSE(fs::exists(path("gone")));
}

} // namespace

// Writing a whole buffer to a descriptor, whatever the system does to each
// write on the way.
namespace {

void ignoreSignal(int) {}

// A pipe that takes a few kilobytes at a time while its writer is hit by
// signals: each write is either interrupted before it stored anything or cut
// short after it stored part, and the rest must follow all the same.
TEST(WriteAllTest, EveryByteArrivesThroughInterruptionsAndShortWrites)
{
    struct sigaction action
    {
    };
    action.sa_handler = ignoreSignal; // no SA_RESTART: a blocked write returns
    struct sigaction saved
    {
    };
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string data(std::size_t{4} << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4099);

    const pthread_t writer = ::pthread_self();
    std::atomic<bool> done{false};
    std::string received;
    std::thread reader([&] {
        char piece[4096];
        for (ssize_t n; (n = ::read(ends[0], piece, sizeof piece)) > 0;) {
            received.append(piece, static_cast<std::size_t>(n));
            if (!done)
                ::pthread_kill(writer, SIGUSR1);
        }
    });
    const int error = WriteAll(ends[1], data);
    done = true;
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &saved, nullptr);

    EXPECT_EQ(error, 0) << SystemErrorText(error);
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "the bytes arrived changed or out of order";
}

TEST(WriteAllTest, AFailureIsTheErrorNumberOfTheWriteThatFailed)
{
    // A pipe without a reader fails the write instead of ending the program.
    const auto savedPipeSignal = std::signal(SIGPIPE, SIG_IGN);
    int noReader[2];
    ASSERT_EQ(::pipe(noReader), 0);
    ::close(noReader[0]);
    int readOnly[2];
    ASSERT_EQ(::pipe(readOnly), 0);
    const struct
    {
        const char *name;
        int fd;
        std::string_view data;
        int error;
    } rows[] = {
        {"a pipe whose reader is gone", noReader[1], "bytes", EPIPE},
        {"the reading end of a pipe", readOnly[0], "bytes", EBADF},
        {"no descriptor", -1, "bytes", EBADF},
        {"nothing to write, and nowhere to", -1, "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WriteAll(row.fd, row.data), row.error);
    }
    for (int fd : {noReader[1], readOnly[0], readOnly[1]})
        ::close(fd);
    std::signal(SIGPIPE, savedPipeSignal);
}

} // namespace
