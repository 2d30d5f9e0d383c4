// Saving never loses the user's existing file.

#include "app/listsaver.h"
#include "platform/base/exceptions.h"
#include "tests/app/apptestsupport.h"

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ardvane;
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
    // A file-size limit in a child process stands in for a full disk.
    const std::string target = path("list.txt");
    writeFile(target, "the user's old list\r\n");
    std::vector<std::string> items(10000, std::string(100, 'x'));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = "saved";
        try {
            save(target, items);
        } catch (const Exception &e) {
            message = std::string(e.ClassName()) + ": " + e.what();
        }
        [[maybe_unused]] auto written = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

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

    // A device is written to, not replaced.
    save("/dev/null", {"a"});
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    try {
        save("/dev/full", {"a"});
        FAIL();
    } catch (const EWriteError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file \"/dev/full\". No space left on device");
    }
}
