// Saving never loses the user's existing file.

#include "core/base/exceptions.h"
#include "core/base/listsaver.h"
#include "tests/app/apptestsupport.h"
#include "tests/support/filesizelimit.h"

#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ardvane;
using ardvane::testing::FileSizeLimit;
using ardvane::testing::readFile;
using ardvane::testing::writeFile;

namespace {

class ListSaverTest : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // The names in the folder, to see that no temporary file is left.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(m_dir.path().toStdString()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    static void save(const std::string &target, const std::vector<std::string> &items)
    {
        SaveListFile(target, int(items.size()), [&](int i) { return std::string_view(items[i]); });
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ListSaverTest, CannotCreateLeavesTheOldFileAndNamesTheReason)
{
    struct Row
    {
        const char *name;
        std::function<std::string()> prepare; // returns the target
        const char *reason;
    };
    const Row rows[] = {
        {"missing folder", [&] { return path("missing/list.txt"); }, "No such file or directory"},
        {"folder at the name",
         [&] {
             std::filesystem::create_directory(path("folder"));
             return path("folder");
         },
         "Is a directory"},
        {"path under a regular file",
         [&] {
             writeFile(path("plain"), "x");
             return path("plain/list.txt");
         },
         "Not a directory"},
        {"read-only file",
         [&] {
             writeFile(path("readonly.txt"), "keep me");
             std::filesystem::permissions(path("readonly.txt"),
                                          std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read);
             return path("readonly.txt");
         },
         "Permission denied"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = row.prepare();
        const auto before = names();
        try {
            save(target, {"a", "b"});
            FAIL() << "no failure";
        } catch (const EFCreateError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + target + "\". " + row.reason);
        }
        EXPECT_EQ(names(), before);
    }
    EXPECT_EQ(readFile(path("readonly.txt")), "keep me");
}

TEST_F(ListSaverTest, AWriteThatFailsPartWayLeavesTheOldFileIntact)
{
    // A file-size limit stands in for a full disk.
    const std::string target = path("list.txt");
    writeFile(target, "the user's old list\r\n");
    std::vector<std::string> items(10000, std::string(100, 'x'));

    std::string message = "saved";
    {
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.inForce());
        try {
            save(target, items);
        } catch (const Exception &e) {
            message = std::string(e.ClassName()) + ": " + e.what();
        }
    }

    EXPECT_EQ(message, "EWriteError: Cannot write file \"" + target + "\". File too large");
    EXPECT_EQ(readFile(target), "the user's old list\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"list.txt"});
}

TEST_F(ListSaverTest, KeepsTheModeOfAReplacedFileAndWritesDevicesStraight)
{
    const std::string target = path("shared.txt");
    writeFile(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    save(target, {"new"});
    EXPECT_EQ(readFile(target), "new\r\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));

    // Something other than a regular file at the name (a pipe here, as a
    // device would be) is written to, not replaced.
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    save(fifo, {"a", "b"});
    char piped[16] = {};
    EXPECT_EQ(::read(reader, piped, sizeof piped), 6);
    EXPECT_EQ(std::string(piped), "a\r\nb\r\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // Its failures are said: here its reader goes away before the list comes.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        SaveListFile(fifo, 1, [&](int) {
            ::close(reader);
            return std::string_view("a");
        });
        FAIL();
    } catch (const EWriteError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + fifo + "\". Broken pipe");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "shared.txt"}));
}

namespace {

// What the program flushed to the disk while a SyncWatch was running: for
// each fsync() of the target file or its folder, which it was and what the
// target's name held at that moment.
struct SyncWatch
{
    std::string target;
    std::vector<std::string> seen;
};
SyncWatch *g_syncWatch = nullptr;

} // namespace

// Every fsync() of this test program comes through here (a definition in the
// program itself comes before the C library's) and is then carried out.
extern "C" int fsync(int fd)
{
    if (g_syncWatch) {
        const std::string &name = g_syncWatch->target;
        const std::string folderName = std::filesystem::path(name).parent_path().string();
        struct stat flushed
        {
        };
        struct stat folder
        {
        };
        const std::string holds = "while the name holds \"" + readFile(name) + "\"";
        if (::fstat(fd, &flushed) == 0 && ::stat(folderName.c_str(), &folder) == 0) {
            if (flushed.st_ino == folder.st_ino && flushed.st_dev == folder.st_dev)
                g_syncWatch->seen.push_back("the folder " + holds);
            else if (S_ISREG(flushed.st_mode))
                g_syncWatch->seen.push_back("a file of " + std::to_string(flushed.st_size) +
                                            " bytes " + holds);
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// After a power failure the saved name must lead to the whole new list or
// to the old one: the new list's bytes are flushed before the rename gives
// them the name, and the folder after it, so that the rename lasts too.
TEST_F(ListSaverTest, TheNewListIsOnTheDiskBeforeItTakesTheName)
{
    const std::string target = path("list.txt");
    writeFile(target, "old\r\n");
    SyncWatch watch{target, {}};
    g_syncWatch = &watch;
    save(target, {"new", "list"});
    g_syncWatch = nullptr;
    EXPECT_EQ(watch.seen, (std::vector<std::string>{
                              "a file of 11 bytes while the name holds \"old\r\n\"",
                              "the folder while the name holds \"new\r\nlist\r\n\"",
                          }));
    EXPECT_EQ(readFile(target), "new\r\nlist\r\n");
}
