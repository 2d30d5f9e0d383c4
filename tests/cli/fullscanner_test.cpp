// ardvane-scan links nothing of Qt and scans files itself; a run that needs
// Qt it hands over to the full scanner, found at a fixed place beside its own
// file, never through PATH.

#include "tests/support/testserver.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ardvane {
namespace {

namespace fs = std::filesystem;

struct Finished
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` and `path` as its PATH, standard input
// read from the file `input`.
Finished runProgram(const std::string &program, const std::vector<std::string> &arguments,
                    const std::string &path = {}, const std::string &input = {})
{
    QProcess process;
    QStringList list;
    for (const std::string &argument : arguments)
        list << QString::fromStdString(argument);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!path.empty())
        environment.insert("PATH", QString::fromStdString(path));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(input.empty() ? QProcess::nullDevice()
                                               : QString::fromStdString(input));
    process.start(QString::fromStdString(program), list);
    Finished finished;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exitCode = process.exitCode();
    finished.out = process.readAllStandardOutput().toStdString();
    finished.err = process.readAllStandardError().toStdString();
    return finished;
}

// The libraries a program's file names as needed, one per line.
std::string neededLibraries(const std::string &program)
{
    const Finished dynamic = runProgram("readelf", {"--dynamic", program});
    std::string needed;
    std::size_t start = 0;
    while (start < dynamic.out.size()) {
        std::size_t end = dynamic.out.find('\n', start);
        if (end == std::string::npos)
            end = dynamic.out.size();
        const std::string line = dynamic.out.substr(start, end - start);
        if (line.find("(NEEDED)") != std::string::npos)
            needed += line.substr(line.find('[')) + "\n";
        start = end + 1;
    }
    return needed;
}

TEST(LeanScanner, LinksNoQtLibraryWhileTheFullScannerDoes)
{
    const std::string lean = neededLibraries(ARDVANE_SCAN_PROGRAM);
    const std::string full = neededLibraries(ARDVANE_FULL_SCANNER_PROGRAM);
    // Both are read: the C++ library is in each.
    ASSERT_NE(lean.find("libstdc++"), std::string::npos) << lean;
    EXPECT_EQ(lean.find("libQt"), std::string::npos) << lean;
    EXPECT_NE(full.find("libQt6Network"), std::string::npos) << full;
}

// A copy of ardvane-scan in a folder of its own, "bin", and the full
// scanner at the place where the copy looks for it, as in an installed tree
// (the build tree has the same layout). A second copy of the full scanner
// lies in a folder that the runs put on PATH, where the scanner must not
// look.
class HandOverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const fs::path root = m_folder.path().toStdString();
        const fs::path builtScanner = ARDVANE_SCAN_PROGRAM;
        const fs::path builtFull = ARDVANE_FULL_SCANNER_PROGRAM;
        const fs::path fromBin = fs::relative(builtFull, builtScanner.parent_path());
        m_scanner = root / "bin" / "ardvane-scan";
        m_fullScanner = (m_scanner.parent_path() / fromBin).lexically_normal();
        fs::create_directories(m_scanner.parent_path());
        // A copy, not a link: the scanner looks beside its own file.
        fs::copy_file(builtScanner, m_scanner);
        fs::create_directories(m_fullScanner.parent_path());
        fs::create_symlink(builtFull, m_fullScanner);
        m_onPath = root / "on-path";
        fs::create_directories(m_onPath);
        fs::create_symlink(builtFull, m_onPath / "ardvane-scan-net");
        m_page = (root / "page.html").string();
        std::ofstream(m_page) << "<a href=\"one.htm\">1</a>";
    }

    QTemporaryDir m_folder;
    fs::path m_scanner;
    fs::path m_fullScanner;
    fs::path m_onPath;
    std::string m_page;
};

struct HandOverCase
{
    const char *name;
    // "PAGE" stands for a saved page, "URL" for the test server's address.
    std::vector<std::string> arguments;
    bool fullScannerThere;
    int exitCode;
    std::string out;
    // What standard error holds: "" for nothing at all; "MISSING" for the
    // sentence that names the full scanner's missing file.
    std::string err;
    // The saved page is the run's standard input.
    bool pageOnInput = false;
};

TEST_F(HandOverTest, RunsWhatNeedsQtThroughTheFullScannerAndTheRestWithoutIt)
{
    TestServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                        "<a href=\"two.htm\">2</a>"}});
    ASSERT_NE(server.port(), 0);
    const std::string relativeBase =
        "ardvane-scan: option '--base' needs an absolute address, such as "
        "https://example.org/, not 'd/'\nTry 'ardvane-scan --help'.\n";
    const HandOverCase cases[] = {
        // Scanned by ardvane-scan itself: the full scanner is not needed.
        {"rule mode, a file", {"--file", "PAGE"}, false, 0, "one.htm\n", ""},
        {"HTML mode, a file", {"--html", "--file", "PAGE"}, false, 0, "one.htm\n", ""},
        {"--version", {"--version"}, false, 0, "ardvane-scan " ARDVANE_VERSION "\n", ""},
        {"a usage error",
         {"--bogus"},
         false,
         2,
         "",
         "ardvane-scan: unknown option '--bogus'\nTry 'ardvane-scan --help'.\n"},
        // Handed over.
        {"rule mode, an address", {"URL"}, true, 0, "two.htm\n", ""},
        {"HTML mode, an address", {"--html", "URL"}, true, 0, "two.htm\n", ""},
        {"--absolute on a file",
         {"--html", "--absolute", "--base", "http://h/d/", "--file", "PAGE"},
         true,
         0,
         "http://h/d/one.htm\n",
         ""},
        // Standard input is left for the full scanner to read.
        {"--absolute on standard input",
         {"--html", "--absolute", "--base", "http://h/d/", "--file", "-"},
         true,
         0,
         "http://h/d/one.htm\n",
         "",
         true},
        {"a --base that is no absolute address",
         {"--html", "--absolute", "--base", "d/", "--file", "PAGE"},
         true,
         2,
         "",
         relativeBase},
        // Qt's start-up in the full scanner takes this argument for itself.
        {"-qmljsdebugger=",
         {"-qmljsdebugger=x", "--version"},
         true,
         0,
         "ardvane-scan " ARDVANE_VERSION "\n",
         ""},
        // Without the full scanner, whatever lies on PATH.
        {"an address, no full scanner", {"URL"}, false, 1, "", "MISSING"},
        {"--absolute, no full scanner",
         {"--html", "--absolute", "--base", "http://h/d/", "--file", "PAGE"},
         false,
         1,
         "",
         "MISSING"},
        {"--base, no full scanner",
         {"--html", "--absolute", "--base", "d/", "--file", "PAGE"},
         false,
         1,
         "",
         "MISSING"},
        {"-qmljsdebugger, no full scanner",
         {"--qmljsdebugger", "x", "--version"},
         false,
         1,
         "",
         "MISSING"},
    };
    const std::string missing = "ardvane-scan: cannot start \"" + m_fullScanner.string() +
                                "\", which scans addresses and resolves links: No such file "
                                "or directory\n";
    for (const HandOverCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullScannerThere != fs::is_symlink(m_fullScanner)) {
            if (c.fullScannerThere)
                fs::create_symlink(ARDVANE_FULL_SCANNER_PROGRAM, m_fullScanner);
            else
                fs::remove(m_fullScanner);
        }
        std::vector<std::string> arguments = c.arguments;
        for (std::string &argument : arguments) {
            if (argument == "PAGE")
                argument = m_page;
            else if (argument == "URL")
                argument = server.url();
        }
        const Finished finished = runProgram(
            m_scanner.string(), arguments, m_onPath.string() + ":" + qgetenv("PATH").toStdString(),
            c.pageOnInput ? m_page : std::string());
        EXPECT_EQ(finished.exitCode, c.exitCode);
        EXPECT_EQ(finished.out, c.out);
        EXPECT_EQ(finished.err, c.err == "MISSING" ? missing : c.err);
    }
    // Only the runs handed over asked the server for the page.
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace ardvane
