// ardvane-scan --diff: a scan's finds against the lists it may be given (the
// window's saved list, the scanner's own output with LF or NUL), the "+"
// lines as the finds come and the "-" lines at the end.

#include "cli/listdiff.h"
#include "core/base/exceptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace ardvane {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// One case: an old list, the finds of a new scan in the order they come, and the lines expected
// from comparing them.
struct DiffRow
{
    const char *name;
    // The list's raw bytes, line ends and NULs included, since the form of the list is worked out
    // from them.
    std::string oldList;
    Lines finds;
    // Told while the finds come, then at the end.
    Lines plus{};
    // Expected in the old list's order, not in the order of the finds.
    Lines minus{};
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const DiffRow &row, std::ostream *out)
{
    *out << row.name;
}

// Has no state of its own; it only ties the test body to the two sets of rows instantiated further
// down.
class Diffs : public ::testing::TestWithParam<DiffRow>
{
};

// Takes each row through add() and then finish(). With the old list a, b, c and the finds c, a, d,
// only "+ d" is told during the scan; "- b" has to wait for finish(), because until then b could
// still be found.
TEST_P(Diffs, NewAsTheyComeGoneAtTheEnd)
{
    const DiffRow &row = GetParam();
    Lines told;
    // The line arrives as a view, so it is copied into a string to be kept past the callback.
    ListDiff diff(row.oldList, [&](std::string_view line) { told.emplace_back(line); });
    for (const std::string &find : row.finds)
        diff.add(find);
    // Checked before finish() so that a "-" line told too early, or a "+" line held back, fails
    // here.
    EXPECT_EQ(told, row.plus) << "before the end";
    diff.finish();
    // The complete telling is the "+" lines followed by the "-" lines, and nothing in between.
    Lines all = row.plus;
    all.insert(all.end(), row.minus.begin(), row.minus.end());
    EXPECT_EQ(told, all);
    // The counts follow the lines told, not the finds: x found twice and y twice, both new, count
    // as two added.
    EXPECT_EQ(diff.added(), row.plus.size());
    EXPECT_EQ(diff.removed(), row.minus.size());
    diff.finish();
    EXPECT_EQ(told, all) << "a second end tells nothing more";
}

// GoogleTest builds the test's name from this, so a row's name must be unique within its suite and
// made of letters and digits only.
std::string rowName(const ::testing::TestParamInfo<DiffRow> &row)
{
    return row.param.name;
}

// The forms an old list comes in.
INSTANTIATE_TEST_SUITE_P(
    OldListForms, Diffs,
    ::testing::Values(DiffRow{"WindowsSavedList",
                              "Sitede Bulunan Linkler\r\nindex.html\r\nabout.html\r\n",
                              {"index.html", "new.html"},
                              {"+ new.html"},
                              {"- about.html"}},
                      DiffRow{"WindowsListAfterClear",
                              "index.html\r\nabout.html\r\n",
                              {"about.html"},
                              {},
                              {"- index.html"}},
                      // The heading is the window's alone: a first line of the scanner's
                      // own output is a target like any other.
                      DiffRow{"HeadingInScannerOutputIsATarget",
                              "Sitede Bulunan Linkler\nx\n",
                              {"x"},
                              {},
                              {"- Sitede Bulunan Linkler"}},
                      DiffRow{"HeadingNotFirstIsATarget",
                              "x\r\nSitede Bulunan Linkler\r\n",
                              {"x"},
                              {},
                              {"- Sitede Bulunan Linkler"}},
                      DiffRow{"ScannerOutput", "a\nb\nc\n", {"c", "a", "d"}, {"+ d"}, {"- b"}},
                      DiffRow{"LoneCrEndsALine", "a\rb\r", {"b"}, {}, {"- a"}},
                      DiffRow{"LastTargetWithoutItsEnd", "a\nb", {"a"}, {}, {"- b"}},
                      // Each NUL ends a target, and line breaks are part of one.
                      DiffRow{"NulTerminated",
                              "a\0b\nc\0d\r\n\0"s,
                              {"b\nc", "d", "e"},
                              {"+ d", "+ e"},
                              {"- a", "- d\r\n"}},
                      DiffRow{"NulTerminatedLastWithoutItsEnd", "a\0b"s, {"a"}, {}, {"- b"}},
                      DiffRow{"EmptyTargetsKept", "\nx\n", {""}, {}, {"- x"}},
                      DiffRow{"EmptyNulTarget", "\0x\0"s, {"x", ""}, {}, {}},
                      DiffRow{"EmptyOldList", "", {"a", "b"}, {"+ a", "+ b"}, {}}),
    rowName);

// Each target told once, compared byte for byte; the orders they are told in.
INSTANTIATE_TEST_SUITE_P(
    Telling, Diffs,
    ::testing::Values(
        DiffRow{"NothingChanged", "a\nb\n", {"b", "a"}, {}, {}},
        DiffRow{"RepeatedFindToldOnceAtItsFirstPlace",
                "a\n",
                {"x", "a", "y", "x", "y", "a"},
                {"+ x", "+ y"},
                {}},
        DiffRow{
            "RepeatedOldTargetToldOnceAtItsFirstPlace", "b\na\nb\nc\n", {"c"}, {}, {"- b", "- a"}},
        DiffRow{"GoneInTheOldListsOrder", "z\ny\nx\nw\n", {"x"}, {}, {"- z", "- y", "- w"}},
        DiffRow{"ByteForByte", "A\na \n%41\n", {"a", "a", "A"}, {"+ a"}, {"- a ", "- %41"}},
        DiffRow{"EveryFindNew", "", {"/"}, {"+ /"}, {}}),
    rowName);

class ListDiffFile : public ::testing::Test
{
protected:
    // Gives a path inside the test's own folder; it doesn't create the file.
    std::string path(const char *name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name)).toStdString();
    }
    // Each test gets a fresh fixture and so a fresh folder, which is deleted with its contents
    // when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(ListDiffFile, ReadsTheSavedFile)
{
    ASSERT_TRUE(m_dir.isValid());
    // Binary mode keeps the CRLF ends as written. The stream is a temporary, closed at the end of
    // this statement, so the file is complete before it is opened below.
    std::ofstream(path("saved.txt"), std::ios::binary)
        << "Sitede Bulunan Linkler\r\nindex.html\r\nabout.html\r\n";
    Lines told;
    const auto diff =
        ListDiff::Open(path("saved.txt"), [&](std::string_view line) { told.emplace_back(line); });
    diff->add("about.html");
    diff->add("contact.html");
    diff->finish();
    // The heading is skipped rather than told as gone, and about.html, being in both, isn't told
    // at all.
    EXPECT_EQ(told, (Lines{"+ contact.html", "- index.html"}));
}

// Both failures must surface from Open itself, before any find is added. A directory is tried as
// well because opening one for reading can succeed on Linux, with the error coming only at the
// read.
TEST_F(ListDiffFile, MissingOrUnreadableFileIsTold)
{
    ASSERT_TRUE(m_dir.isValid());
    const struct
    {
        std::string path;
        std::string reason;
    } rows[] = {
        {path("missing.txt"), "No such file or directory"},
        {m_dir.path().toStdString(), "Is a directory"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        try {
            ListDiff::Open(row.path, [](std::string_view) {});
            // Reached only if Open returned; it records the failure without leaving the loop, so
            // the next row still runs.
            ADD_FAILURE() << "no failure";
        } catch (const EFOpenError &failure) {
            // The message must name the path as it was given and end with the system's reason. An
            // exception of another type isn't caught here and fails the test.
            EXPECT_EQ(failure.Message(), "Cannot open file \"" + row.path + "\". " + row.reason);
        }
    }
}

} // namespace
} // namespace ardvane
