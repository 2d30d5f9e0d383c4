#include "core/base/fileio.h"
#include "tests/support/testserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ardvane {
namespace {

using namespace std::string_literals;

struct RunResult
{
    // The exit status, or -1 when the program was ended by a signal.
    int exitCode = -1;
    // The signal that ended the program, or 0.
    int signal = 0;
    std::string out;
    std::string err;
};

// The scanner's memory is limited so that a fault that reads without end
// fails the test instead of filling the machine; not in the sanitizer
// builds, whose shadow memory needs far more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitScanMemory = false;
#else
constexpr bool kLimitScanMemory = true;
#endif

// Where the scanner's standard output goes.
enum class Output {
    File,       // a file, read back once the scanner has ended
    ClosedPipe, // a pipe whose reader has already gone
};

// Runs ardvane-scan with `arguments`, its standard output and error going to
// files that are read back once it has ended. Standard input is closed.
// A watchdog ends a scanner that is still running after a minute, and its
// memory is limited to a gigabyte, so that a fault shows as a failure.
class ScanRunTest : public testing::Test
{
protected:
    ScanRunTest() : m_directory(m_folder.path().toStdString()) {}

    std::string writeFile(const std::string &name, std::string_view bytes)
    {
        const std::string path = (m_directory / name).string();
        WriteNewFile(path, bytes);
        return path;
    }

    RunResult run(const std::vector<std::string> &arguments) { return finish(start(arguments)); }

    // Starts ardvane-scan; finish() waits for it. Started by hand rather than
    // with QProcess: the scanner must meet what a shell gives it (standard
    // output a file or a pipe whose reader has gone, default signal handling,
    // no blocked signals), with a memory limit and a watchdog alarm of its own.
    pid_t start(const std::vector<std::string> &arguments, Output output = Output::File)
    {
        const std::string outPath = (m_directory / "stdout").string();
        const std::string errPath = (m_directory / "stderr").string();
        std::vector<char *> argv;
        std::string program = ARDVANE_SCAN_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::filesystem::remove(outPath);
        int pipeEnds[2] = {-1, -1};
        if (output == Output::ClosedPipe && ::pipe(pipeEnds) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            const int in = ::open(m_input.c_str(), O_RDONLY);
            const int out = output == Output::ClosedPipe
                                ? pipeEnds[1]
                                : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
                ::dup2(err, 2) < 0)
                ::_exit(127);
            if (output == Output::ClosedPipe)
                ::close(pipeEnds[0]);
            // As a shell starts it: the test program's own handling of these
            // signals (the test server ignores SIGPIPE) is not passed on.
            for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::alarm(60);
            if (kLimitScanMemory) {
                const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
                ::setrlimit(RLIMIT_AS, &memory);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (output == Output::ClosedPipe) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        return child;
    }

    RunResult finish(pid_t child)
    {
        RunResult result;
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const std::string outPath = (m_directory / "stdout").string();
        if (std::filesystem::exists(outPath))
            result.out = ReadWholeFile(outPath);
        result.err = ReadWholeFile((m_directory / "stderr").string());
        return result;
    }

    // Removed with everything in it when the test ends.
    QTemporaryDir m_folder;
    std::filesystem::path m_directory;
    // What the scanner reads as its standard input.
    std::string m_input = "/dev/null";
};

TEST_F(ScanRunTest, PrintsEveryLinkOnItsOwnLine)
{
    const std::string page = writeFile(
        "page.html", "<p><a href=\"one.htm\">One</a> <A HREF=\"two.htm\">Two</A>\n<a href=\"\">x");
    const RunResult result = run({"--file", page});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "one.htm\ntwo.htm\n\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ScanRunTest, NulOptionEndsEachFindWithANulByte)
{
    const std::string page = writeFile("page.html", "<a href=\"a b\"><a href=\"c\r\nd\">");
    const RunResult result = run({"-0", "--file", page});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("a b\0c\r\nd\0", 9));
}

TEST_F(ScanRunTest, RulesFileReplacesTheLinkRule)
{
    const std::string rules = writeFile("rules.txt", "image\n<img src=\"\n\"\n0\n0\n");
    const std::string page = writeFile("page.html", "<a href=\"a\"><IMG SRC=\"b.png\">");
    const RunResult result = run({"--rules", rules, "--file", page});
    EXPECT_EQ(result.exitCode, 0);
    // The end text is searched from the start text's own first character.
    EXPECT_EQ(result.out, "\n");
    const std::string tagRules = writeFile("tags.txt", "cell\n<td>\n</td>\n0\n0\n");
    const std::string table = writeFile("table.html", "<tr><TD class=x>1</td><td>2</td>");
    EXPECT_EQ(run({"--file", table, "--rules", tagRules}).out, "1\n2\n");
}

TEST_F(ScanRunTest, ManyFindsAllArrive)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += "<a href=\"" + std::to_string(i) + "\">\n";
    const std::string page = writeFile("big.html", bytes);
    const RunResult result = run({"--file", page});
    ASSERT_EQ(result.exitCode, 0);
    std::string expected;
    for (int i = 0; i < 300000; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(result.out, expected);
}

TEST_F(ScanRunTest, FailuresGoToStandardErrorWithTheirMessage)
{
    const std::string page = writeFile("page.html", "<a href=\"a\">");
    const std::string missing = (m_directory / "missing.html").string();
    const std::string sevenLines = writeFile("rules.txt", "a\n[\n]\n0\n0\nb\n{\n");
    const std::string notANumber = writeFile("bad.txt", "a\n[\n]\nzero\n0\n");
    const struct
    {
        std::vector<std::string> arguments;
        std::string message;
    } rows[] = {
        {{"--file", missing},
         "ardvane-scan: Cannot open file \"" + missing + "\". No such file or directory\n"},
        {{"--file", m_directory.string()},
         "ardvane-scan: Cannot open file \"" + m_directory.string() + "\". Is a directory\n"},
        {{"--rules", missing, "--file", page},
         "ardvane-scan: Cannot open file \"" + missing + "\". No such file or directory\n"},
        {{"--rules", sevenLines, "--file", page},
         "ardvane-scan: rules file \"" + sevenLines + "\": List index out of bounds (7)\n"},
        {{"--rules", notANumber, "--file", page},
         "ardvane-scan: rules file \"" + notANumber + "\": 'zero' is not a valid integer value\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 1) << row.message;
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(result.out, "") << row.message;
    }
}

// A named file may be a device or a pipe: its text ends at its first NUL
// byte, and nothing past it is read or waited for.
TEST_F(ScanRunTest, AFileEndsAtItsFirstNulByte)
{
    const std::string fifo = (m_directory / "fifo.html").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing all through the scan: only the NUL ends its text.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string piped("<a href=\"a\">\0<a href=\"b\">", 25);
    ASSERT_EQ(::write(writer, piped.data(), piped.size()), 25);
    const struct
    {
        const char *name;
        std::string path;
        std::string out;
        int exitCode; // 3: scanned, nothing found
        std::string err;
    } rows[] = {
        {"a device of zeros", "/dev/zero", "", 3, "ardvane-scan: The page is empty.\n"},
        {"a pipe whose writer stays", fifo, "a\n", 0, ""},
        {"a file", writeFile("nul.html", piped), "a\n", 0, ""},
    };
    for (const auto &row : rows) {
        const RunResult result = run({"--file", row.path});
        EXPECT_EQ(result.exitCode, row.exitCode) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, row.err) << row.name;
    }
    ::close(writer);
}

// A file too long for the parser's 32-bit positions is refused by its size,
// before it is read. (The file is all zeros: read, it would give an empty
// text and no error.)
TEST_F(ScanRunTest, AFileTooLongToScanIsRefusedBeforeItIsRead)
{
    const std::string huge = writeFile("huge.html", "");
    std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);
    const RunResult result = run({"--file", huge});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "ardvane-scan: Text too long to analyse: 3221225472 bytes, at most 2147483646\n");
}

TEST_F(ScanRunTest, UsageErrorsPrintNothingOnStandardOutput)
{
    const std::string page = writeFile("page.html", "<a href=\"a\">");
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"-0"},
        {"--file"},
        {"--file", ""},
        {"--file", page, "--rules"},
        {"--file", page, "--colour"},
        {"--file", page, "extra"},
        {"--file", page, "--file", page},
        {"-0=1", "--file", page},
        {"http://a/", "http://b/"},
        {"--scratch", "x", "--file", page},
        {"--scratch", "", "http://a/"},
        {"--tags", "img", "--file", page},
        {"--html", "--json", "--csv", "--file", page},
        {"--html", "--absolute", "--file", page},
        {"--follow", "--file", page},
        {"--html", "--charset", "klingon", "--file", page},
    };
    for (const auto &arguments : rows) {
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_EQ(result.out, "") << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("Try 'ardvane-scan --help'."), std::string::npos) << result.err;
    }
}

TEST_F(ScanRunTest, HelpExplainsTheCommand)
{
    const RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.out.rfind("Usage: ardvane-scan [--rules FILE] [-0] [-q] [--scratch PATH] ADDRESS\n"
                         "       ardvane-scan [--rules FILE] [-0] --file PATH\n",
                         0),
        0u)
        << result.out;
    EXPECT_NE(result.out.find("\n  -q, --quiet    no progress line"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nWithout --html, a fetched page's finds are written while it "
                              "arrives: when\nthe fetch fails part-way"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(ScanRunTest, VersionIsTheProjectsVersion)
{
    const RunResult result = run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "ardvane-scan " ARDVANE_VERSION "\n");
    EXPECT_EQ(result.err, "");
}

// Fetching an address: the same fetch and analysis as the window's scan
// button, against a loopback server of the test's own; without --scratch
// no file is written.
TEST_F(ScanRunTest, AnAddressIsFetchedAndScannedWithoutAFile)
{
    TestServer server(
        {{"HTTP/1.0 200 OK\r\n\r\n<a href=\"one.htm\">1</a>\n<A HREF=\"two.htm\">2</A>"}});
    const std::filesystem::path temporary = m_directory / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const RunResult result = run({server.url("/page?q=1")});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "one.htm\ntwo.htm\n");
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /page?q=1 HTTP/1.0\r\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a scratch file was written";
}

TEST_F(ScanRunTest, ScratchOptionKeepsThePageWithCrLfLines)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\nline one\nline <a href=\"x\">two"}});
    const std::string scratch = (m_directory / "kept.html").string();
    const RunResult result = run({"--scratch", scratch, server.url()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "x\n");
    EXPECT_EQ(ReadWholeFile(scratch), "line one\r\nline <a href=\"x\">two\r\n");
}

// Ctrl-C, kill or a closed terminal while the page is on its way: the scan
// ends as killed by that signal, and leaves no file behind (without
// --scratch it writes none).
TEST_F(ScanRunTest, AnEndingSignalEndsTheScanWithoutAFileLeft)
{
    TestServer server({{}, CannedReply::Then::Hang});
    const std::filesystem::path temporary = m_directory / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const struct
    {
        const char *name;
        int signal;
    } rows[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    std::size_t requests = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const pid_t scan = start({server.url()});
        ASSERT_TRUE(server.waitForRequests(++requests));
        ::kill(scan, row.signal);
        const RunResult result = finish(scan);
        EXPECT_EQ(result.signal, row.signal);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a file is left behind";
    }
    ::unsetenv("TMPDIR");
}

// The same while a page kept with --scratch is being replaced: the new page's
// file beside it goes, and the kept page stays as it was.
TEST_F(ScanRunTest, AnEndingSignalRemovesTheNewPageBesideAKeptOne)
{
    // More than the line writer's block, so that some of the page is written
    // before the rest is awaited.
    TestServer server(
        {{"HTTP/1.0 200 OK\r\n\r\n" + std::string(2 << 20, 'x')}, CannedReply::Then::Hang});
    const std::filesystem::path folder = m_directory / "kept";
    std::filesystem::create_directories(folder);
    const std::string kept = (folder / "page.html").string();
    WriteNewFile(kept, "old page\r\n");
    const auto files = [&folder] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const pid_t scan = start({"--scratch", kept, server.url()});
    // The page's first bytes are written beside the kept page while the rest
    // is awaited.
    for (int wait = 0; wait < 1000 && files().size() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(files().size(), 2u);
    ::kill(scan, SIGINT);
    const RunResult result = finish(scan);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(files(), std::vector<std::string>{"page.html"});
    EXPECT_EQ(ReadWholeFile(kept), "old page\r\n");
}

// A reader that stops reading (ardvane-scan URL | head -1) ends the scan
// quietly, in the same way whether the page was fetched or named: as killed
// by SIGPIPE, like any writer into a pipe whose reader has gone, and without
// leaving a file behind.
TEST_F(ScanRunTest, AReaderThatGoesEndsTheScanQuietlyInBothModes)
{
    std::string page;
    for (int i = 0; i < 1000; ++i)
        page += "<a href=\"" + std::to_string(i) + "\">\n";
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n" + page}});
    const std::string saved = writeFile("page.html", page);
    const std::filesystem::path temporary = m_directory / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const std::vector<std::vector<std::string>> rows = {
        {server.url()}, {"--file", saved}, {"-0", server.url()}};
    for (const auto &arguments : rows) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const RunResult result = finish(start(arguments, Output::ClosedPipe));
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a file is left behind";
    }
    ::unsetenv("TMPDIR");
}

TEST_F(ScanRunTest, AFailedFetchIsAnErrorWithoutThePassword)
{
    std::uint16_t closedPort;
    {
        TestServer gone({{""}});
        closedPort = gone.port();
    }
    const std::string where = "127.0.0.1:" + std::to_string(closedPort) + "/";
    const RunResult result = run({"http://me:hunter2@" + where});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ardvane-scan: Cannot fetch \"http://me:****@" + where + "\". ", 0),
              0u)
        << result.err;
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos);
}

// A password that holds "/" or "@" splits the address elsewhere than its
// typist meant; the message still hides all of it. The ports here are no
// numbers, so nothing is looked up or connected.
TEST_F(ScanRunTest, APasswordHoldingSlashOrAtIsHiddenWhole)
{
    const struct
    {
        std::string address;
        std::string message;
    } rows[] = {
        {"http://al:s3/cr3t@127.0.0.1:1/",
         "ardvane-scan: Cannot fetch \"http://al:****@127.0.0.1:1/\". invalid port\n"},
        {"http://al:s3@cr3t@127.0.0.1:x/",
         "ardvane-scan: Cannot fetch \"http://al:****@127.0.0.1:x/\". invalid port\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run({row.address});
        EXPECT_EQ(result.exitCode, 1) << row.address;
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(result.out, "") << row.address;
    }
}

// A port is judged by its value: leading zeros make it no less a port.
TEST_F(ScanRunTest, APortWithLeadingZerosIsFetched)
{
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"zero.htm\">"}});
    ASSERT_NE(server.port(), 0);
    const RunResult result = run({"http://127.0.0.1:000000" + std::to_string(server.port()) + "/"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "zero.htm\n");
    EXPECT_EQ(result.err, "");
}

// Letter case follows the user's locale, but the ASCII letters pair in every
// one: under a Turkish locale, where "I" lowers to the dotless i, a rule that
// holds "i" still finds "I". The locale is the system's, or else built with
// localedef into the test's folder for the scanner alone.
TEST_F(ScanRunTest, TurkishLocaleKeepsTheAsciiLetterPairs)
{
    const std::string locale = "tr_TR.UTF-8";
    std::string locales; // LOCPATH for the scanner; empty for the system's locales
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const bool systemHasIt = std::setlocale(LC_CTYPE, locale.c_str()) != nullptr;
    std::setlocale(LC_CTYPE, saved.c_str());
    if (!systemHasIt) {
        locales = (m_directory / "locales").string();
        std::filesystem::create_directories(locales);
        const std::string output = locales + "/" + locale;
        QProcess localedef;
        localedef.start("localedef",
                        {"-i", "tr_TR", "-f", "UTF-8", QString::fromStdString(output)});
        if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit ||
            localedef.exitCode() != 0 || !std::filesystem::is_directory(output))
            GTEST_SKIP() << "no " << locale << ", and localedef could not build it "
                         << "(Debian packages libc-bin and locales)";
        // Without the locale in force the scanner would search as in the C
        // locale, where this test cannot fail.
        ::setenv("LOCPATH", locales.c_str(), 1);
        const bool taken = std::setlocale(LC_CTYPE, locale.c_str()) != nullptr;
        std::setlocale(LC_CTYPE, saved.c_str());
        ::unsetenv("LOCPATH");
        if (!taken)
            GTEST_SKIP() << "the C library does not take " << locale << " built with localedef";
    }
    const std::string rules = writeFile("rules.txt", "image\n<img src=\"\n\">\n0\n0\n");
    const std::string page =
        writeFile("page.html", "<IMG SRC=\"a.png\"><img src=\"b.png\"><Img Src=\"c.png\">");
    ::setenv("LC_ALL", locale.c_str(), 1);
    if (!locales.empty())
        ::setenv("LOCPATH", locales.c_str(), 1);
    const RunResult result = run({"--rules", rules, "--file", page});
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a.png\nb.png\nc.png\n");
    EXPECT_EQ(result.err, "");
}

// --html lists what a browser's tokenizer sees as link targets, where the
// rule finds only the text between its two markers.
TEST_F(ScanRunTest, HtmlListsTheLinkTargetsInPageOrder)
{
    const std::string page = writeFile(
        "page.html",
        "<p><a class=x href=one.htm>One</a> <A HREF=\"two.htm\">Two</A>\n"
        "<!-- <a href=\"commented\"> -->\n"
        "<a\n  title='t'\n  href = ' &amp;three\t'>3</a><script>'<a href=\"code\">'</script>\n"
        "<map><area href=four><img src=pic.png></map><a href>");
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string out;
    } rows[] = {
        // The rule: only double quotes right after "<a href=", and it knows
        // no comment or script.
        {"the rule", {"--file", page}, "two.htm\ncommented\ncode\n"},
        {"--html", {"--html", "--file", page}, "one.htm\ntwo.htm\n&three\nfour\n\n"},
        {"--html -0", {"-0", "--html", "--file", page}, "one.htm\0two.htm\0&three\0four\0\0"s},
        {"--html --tags img",
         {"--html", "--tags", "img", "--file", page},
         "one.htm\ntwo.htm\n&three\nfour\npic.png\n\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 0) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, "") << row.name;
    }
}

// "--file -" reads the page from standard input, in both modes; a NUL byte
// ends the rule mode's text but is just a character to the HTML tokenizer.
TEST_F(ScanRunTest, FileDashReadsStandardInput)
{
    m_input = writeFile("input.html", "<a href=\"a\"><a href='b'>\0<a href=\"c\">"s);
    EXPECT_EQ(run({"--file", "-"}).out, "a\n");
    EXPECT_EQ(run({"--html", "--file", "-"}).out, "a\nb\nc\n");
}

// A page in a file is read in pieces and scanned as it comes; what it lists
// is what the whole page gives, also for a link far past the first piece,
// in each kind of character set: UTF-8 (a bad byte mended), a set of one byte
// per character (each piece decoded on its own), and the sets that are read
// whole (UTF-16, Shift_JIS).
TEST_F(ScanRunTest, HtmlListsAFilesLinksReadInPiecesAsTheWholePageDoes)
{
    const std::string filler(700 * 1000, 'x');
    std::string big;
    while (big.size() < 2600 * 1000)
        big += "<p class=\"x\">text & more</p>\n";
    const std::string far = "<a href=\"/far\">" + filler + "<a\nhref='/last'>";
    std::string utf16;
    for (const char16_t c :
         u"<a href=/Şehir>" + std::u16string(300 * 1000, u'x') + u"<a href=/end>") {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const struct
    {
        const char *name;
        std::string page;
        std::string out;
    } rows[] = {
        {"UTF-8, a bad byte past the first piece",
         "<meta charset=utf-8><a href=/\xC5\x9E>" + filler + "<a href=\"/\xDE\">" + far,
         "/\xC5\x9E\n/\xEF\xBF\xBD\n/far\n/last\n"},
        {"windows-1254, decoded piece by piece",
         "<meta charset=windows-1254><a href=/a>" + filler +
             "<a href=\"/\xDE"
             "ehir\">" +
             far,
         "/a\n/Şehir\n/far\n/last\n"},
        {"no set named: windows-1252", filler + "<a href=/\xDE>" + far, "/Þ\n/far\n/last\n"},
        {"Shift_JIS, read whole", "<meta charset=shift_jis>" + filler + "<a href=/\x82\xA0>" + far,
         "/\xE3\x81\x82\n/far\n/last\n"},
        {"UTF-16LE, read whole", "\xFF\xFE" + utf16, "/Şehir\n/end\n"},
        // A large file is scanned from both ends at once; the second half's
        // finds count only when nothing spans the middle.
        {"5 MB, links on both halves",
         "<meta charset=utf-8><a href=/1>" + big + "<a href=/2>" + big + "<a href=/3>",
         "/1\n/2\n/3\n"},
        {"5 MB, a comment over the middle",
         "<meta charset=utf-8><a href=/1><!--" + big + "<a href=/no>" + big + "--><a href=/3>",
         "/1\n/3\n"},
        {"5 MB, a script over the middle",
         "<meta charset=utf-8><script>" + big + "<a href=/no>" + big + "</script><a href=/3>",
         "/3\n"},
    };
    for (const auto &row : rows) {
        const std::string page = writeFile("page.html", row.page);
        const RunResult result = run({"--html", "--file", page});
        EXPECT_EQ(result.exitCode, 0) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
        // The same page on standard input.
        m_input = page;
        EXPECT_EQ(run({"--html", "--file", "-"}).out, row.out) << row.name;
        m_input = "/dev/null";
    }
}

// An address in HTML mode: the body is scanned in memory, and written to a
// file only when --scratch names one, byte for byte as it came.
TEST_F(ScanRunTest, HtmlFetchesAnAddressAndKeepsTheBodyOnlyWhenAsked)
{
    const std::string body = "<a href=one.htm>1</a>\n<A HREF='two.htm'>2</A>";
    TestServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body}});
    const std::filesystem::path temporary = m_directory / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const RunResult result = run({"--html", server.url()});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "one.htm\ntwo.htm\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a scratch file was written";

    const std::string scratch = (m_directory / "kept.html").string();
    const RunResult kept = run({"--html", "--scratch", scratch, server.url()});
    EXPECT_EQ(kept.out, "one.htm\ntwo.htm\n");
    EXPECT_EQ(ReadWholeFile(scratch), body);
}

// The records of --json and --csv, with the quotes, backslashes, commas
// and control characters a page can put in a target or a link text.
TEST_F(ScanRunTest, JsonAndCsvRecordsAreEscaped)
{
    const std::string page =
        writeFile("page.html", "<a href='say \"hi\",\\x&#1;y'>One,\n  \"two\"</a>\n"
                               "<img src=pic.png><A HREF=b.htm></A>");
    const RunResult json = run({"--html", "--json", "--tags", "img", "--file", page});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out,
              R"j({"target":"say \"hi\",\\x\u0001y","text":"One, \"two\"","tag":"a",)j"
              R"j("attribute":"href","line":1})j"
              "\n"
              R"j({"target":"pic.png","text":null,"tag":"img","attribute":"src","line":3})j"
              "\n"
              R"j({"target":"b.htm","text":"","tag":"a","attribute":"href","line":3})j"
              "\n");
    const RunResult csv = run({"--html", "--csv", "--tags", "img", "--file", page});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, "target,text,tag,attribute,line\r\n"
                       "\"say \"\"hi\"\",\\x\x01y\",\"One, \"\"two\"\"\",a,href,1\r\n"
                       "pic.png,,img,src,3\r\n"
                       "b.htm,,a,href,3\r\n");
}

// The output is UTF-8 whatever the page's character set: found from the
// reply's charset, the page's <meta>, or given with --charset; a byte that
// is no UTF-8 in a UTF-8 page is U+FFFD.
TEST_F(ScanRunTest, HtmlWritesUtf8DecodedFromThePagesCharacterSet)
{
    const std::string turkish = "<a href=\"/\xDE"
                                "ehir\">\xDE"
                                "ehir &#351;</a>";
    TestServer server(
        {{"HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=windows-1254\r\n\r\n" + turkish}});
    const std::string declared =
        writeFile("meta.html", "<meta charset=\"windows-1254\">" + turkish);
    const std::string undeclared = writeFile("plain.html", turkish);
    const std::string broken = writeFile("utf8.html", "<meta charset=utf-8><a href=\"\xDE"
                                                      "e\">");
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string out;
    } rows[] = {
        {"the reply's charset",
         {"--html", "--json", server.url()},
         "{\"target\":\"/Şehir\",\"text\":\"Şehir ş\",\"tag\":\"a\",\"attribute\":\"href\","
         "\"line\":1}\n"},
        {"<meta charset>", {"--html", "--file", declared}, "/Şehir\n"},
        {"windows-1252 for a page that names none", {"--html", "--file", undeclared}, "/Þehir\n"},
        {"--charset", {"--html", "--charset", "ISO-8859-9", "--file", undeclared}, "/Şehir\n"},
        {"--charset over <meta>",
         {"--html", "--charset", "latin1", "--file", declared},
         "/Þehir\n"},
        {"UTF-8 mended",
         {"--html", "--file", broken},
         "\xEF\xBF\xBD"
         "e\n"},
        // The rule mode keeps the page's bytes.
        {"the rule",
         {"--file", declared},
         "/\xDE"
         "ehir\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 0) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
    }
}

TEST_F(ScanRunTest, UniqueListsEachTargetOnceWhereItFirstAppears)
{
    const std::string page = writeFile(
        "page.html", "<a href=b><a href=a><a href=b><A HREF=\"a\"><a href=./a><a href=c>");
    EXPECT_EQ(run({"--html", "--unique", "--file", page}).out, "b\na\n./a\nc\n");
    // With --absolute, the addresses are compared.
    EXPECT_EQ(
        run({"--html", "--unique", "--absolute", "--base", "http://h/d/", "--file", page}).out,
        "http://h/d/b\nhttp://h/d/a\nhttp://h/d/c\n");
    // The rule mode too.
    EXPECT_EQ(run({"--unique", "--file", page}).out, "a\n");
}

// --absolute resolves against the page's first <base href>, itself resolved
// against the address the page came from (or --base for a file).
TEST_F(ScanRunTest, AbsoluteResolvesAgainstTheBaseTagOrTheAddress)
{
    const std::string body = "<a href=one.htm></a><a href='javascript:go()'></a>"
                             "<base href=/sub/><base href=http://wrong/><a href=../up></a>";
    TestServer server({{"HTTP/1.0 200 OK\r\n\r\n" + body}});
    TestServer plain({{"HTTP/1.0 200 OK\r\n\r\n<a href=x#y></a><a href=''></a>"}});
    const std::string page = writeFile("page.html", body);
    const std::string host = server.url("").substr(std::string("http://").size());
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string out;
    } rows[] = {
        {"a file with --base",
         {"--html", "--absolute", "--base", "https://h/a/b", "--file", page},
         "https://h/sub/one.htm\njavascript:go()\nhttps://h/up\n"},
        {"an address",
         {"--html", "--absolute", server.url("/a/b")},
         server.url("/sub/one.htm") + "\njavascript:go()\n" + server.url("/up") + "\n"},
        {"an address without http://",
         {"--html", "--absolute", host + "/a/b"},
         server.url("/sub/one.htm") + "\njavascript:go()\n" + server.url("/up") + "\n"},
        {"no base tag",
         {"--html", "--absolute", plain.url("/d/p?q")},
         plain.url("/d/x#y") + "\n" + plain.url("/d/p?q") + "\n"},
        {"JSON",
         {"--html", "--json", "--absolute", "--base", "https://h/", "--file", page},
         R"j({"target":"one.htm","text":"","tag":"a","attribute":"href","line":1,)j"
         R"j("resolved":"https://h/sub/one.htm"})j"
         "\n"
         R"j({"target":"javascript:go()","text":"","tag":"a","attribute":"href","line":1,)j"
         R"j("resolved":null})j"
         "\n"
         R"j({"target":"../up","text":"","tag":"a","attribute":"href","line":1,)j"
         R"j("resolved":"https://h/up"})j"
         "\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 0) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
    }
}

// --follow follows a chain of redirections, telling each step on standard
// error; without it, the redirection's own reply is scanned, and what it
// points to is told as the reason nothing was found.
TEST_F(ScanRunTest, FollowTellsEachStepAndResolvesAgainstTheFinalAddress)
{
    TestServer last({{"HTTP/1.0 200 OK\r\n\r\n<a href=here.htm>1</a> <a href=\"x\">"}});
    TestServer second({{"HTTP/1.0 302 Found\r\nLocation: " + last.url("/end/page") + "\r\n\r\n"}});
    TestServer first(
        {{"HTTP/1.0 301 Moved\r\nLocation: " + second.url("/two") + "\r\n\r\n<p>moved"}});
    const std::string moves = "moved: " + first.url("/one") + " -> " + second.url("/two") +
                              "\nmoved: " + second.url("/two") + " -> " + last.url("/end/page") +
                              "\n";
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    } rows[] = {
        {"--html", {"--html", "--follow", first.url("/one")}, 0, "here.htm\nx\n", moves},
        {"the rule", {"--follow=2", first.url("/one")}, 0, "x\n", moves},
        {"--absolute",
         {"--html", "--absolute", "--follow", first.url("/one")},
         0,
         last.url("/end/here.htm") + "\n" + last.url("/end/x") + "\n",
         moves},
        {"not followed",
         {"--html", first.url("/one")},
         3,
         "",
         "ardvane-scan: The reply was 301, a redirection: it points to \"" + second.url("/two") +
             "\"; --follow follows it.\n"},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, row.err) << row.name;
    }
    const RunResult tooFew = run({"--html", "--follow=1", first.url("/one")});
    EXPECT_EQ(tooFew.exitCode, 1) << tooFew.err;
    EXPECT_EQ(tooFew.out, "");
}

// A scan that finds nothing says why, on standard error, and ends with its
// own exit status, 3.
TEST_F(ScanRunTest, NothingFoundIsToldWithItsReason)
{
    TestServer notFound({{"HTTP/1.0 404 Not Found\r\n\r\n<p>no such page"}});
    TestServer empty({{"HTTP/1.0 200 OK\r\n\r\n"}});
    TestServer pdf({{"HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4"}});
    TestServer misses({{"HTTP/1.0 200 OK\r\n\r\n<A title=x HREF=one.htm>"}});
    const std::string unquoted =
        writeFile("unquoted.html", "<a class=nav href=one.htm>1</a><a href='two.htm'>2</a>");
    const std::string single = writeFile("single.html", "<A title=x HREF=one.htm>1</A>");
    const std::string none = writeFile("none.html", "<p>text only <!-- <a href='x'> -->");
    // The rule's text ends at the first NUL byte, and so do the links counted.
    const std::string nul = writeFile("nul.html", "<a href=x>\0<a href=y><a href=z>"s);
    TestServer nulServed({{"HTTP/1.0 200 OK\r\n\r\n<a href=x>\0<a href=y><a href=z>"s}});
    const std::string kept = (m_directory / "kept.html").string();
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string err;
    } rows[] = {
        {"an error page", {notFound.url()}, "The reply was 404, not the page"},
        {"an error page, --html", {"--html", notFound.url()}, "The reply was 404, not the page"},
        {"an empty page", {"--html", empty.url()}, "The page is empty"},
        {"an empty page, rule", {empty.url()}, "The page is empty"},
        {"a PDF", {"--html", pdf.url()}, "The page is \"application/pdf\", not HTML"},
        {"links the rule misses",
         {"--file", unquoted},
         "2 links are written in forms the rule does not match; --html lists them"},
        {"a link the rule misses, fetched",
         {misses.url()},
         "1 link is written in a form the rule does not match; --html lists it"},
        {"one the rule misses, from standard input",
         {"--file", "-"},
         "1 link is written in a form the rule does not match; --html lists it"},
        {"links after a NUL byte",
         {"--file", nul},
         "1 link is written in a form the rule does not match; --html lists it"},
        {"links after a NUL byte, fetched and kept",
         {"--scratch", kept, nulServed.url()},
         "1 link is written in a form the rule does not match; --html lists it"},
        {"no links", {"--html", "--file", none}, "The page has no links"},
        {"no links, rule", {"--file", none}, "The page has no links"},
    };
    m_input = single;
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 3) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << row.name;
        EXPECT_EQ(result.err, "ardvane-scan: " + row.err + ".\n") << row.name;
    }
}

// --diff prints what changed against a list saved earlier: the window's
// saved file (CR LF lines under its heading) or the scanner's own output.
TEST_F(ScanRunTest, DiffTellsNewAndGoneTargets)
{
    const std::string page = writeFile(
        "page.html", "<a href=\"a\"><a href=new1><a href=\"c\"><a href=new2><a href=new1>");
    const std::string saved =
        writeFile("saved.txt", "Sitede Bulunan Linkler\r\na\r\nb\r\nc\r\nd\r\n");
    const std::string own = writeFile("own.txt", "d\nc\nb\na\n");
    const std::string nul = writeFile("nul.txt", "a\0c\0new1\0"s);
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string out;
    } rows[] = {
        {"--html, the window's list",
         {"--html", "--diff", saved, "--file", page},
         "+ new1\n+ new2\n- b\n- d\n"},
        {"--html, its own output",
         {"--html", "--diff", own, "--file", page},
         "+ new1\n+ new2\n- d\n- b\n"},
        {"the rule", {"--diff", saved, "--file", page}, "- b\n- d\n"},
        {"-0", {"--html", "-0", "--diff", nul, "--file", page}, "+ new2\0"s},
    };
    for (const auto &row : rows) {
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 0) << row.name << ": " << result.err;
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, "") << row.name;
    }
    const std::string missing = (m_directory / "missing.txt").string();
    const RunResult result = run({"--html", "--diff", missing, "--file", page});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "ardvane-scan: Cannot open file \"" + missing + "\". No such file or directory\n");
}

// A server for one slow page: it answers one connection with a head that
// gives the length, then the body in pieces a tenth of a second apart, so
// that the page takes about one and a half seconds to arrive.
class SlowPageServer
{
public:
    // `missing`: bytes the head promises beyond the pieces, so that the
    // connection closes early.
    explicit SlowPageServer(std::vector<std::string> pieces, std::size_t missing = 0)
        : m_pieces(std::move(pieces)), m_missing(missing)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~SlowPageServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    SlowPageServer(const SlowPageServer &) = delete;
    SlowPageServer &operator=(const SlowPageServer &) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            request.append(buffer, std::size_t(count));
        }
        std::size_t length = m_missing;
        for (const std::string &piece : m_pieces)
            length += piece.size();
        const std::string head =
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
        ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
        for (const std::string &piece : m_pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
        ::close(connection);
    }

    std::vector<std::string> m_pieces;
    std::size_t m_missing = 0;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

class ProgressLineTest : public ScanRunTest
{
protected:
    // Runs ardvane-scan with its standard error on the slave side of a new
    // pseudo-terminal (whose bytes come back in `err`) and its standard
    // output in a file, or on the terminal too when `outputOnTerminal`.
    RunResult runOnTerminal(const std::vector<std::string> &arguments,
                            bool outputOnTerminal = false)
    {
        RunResult result;
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return result;
        const std::string outPath = (m_directory / "stdout").string();
        std::vector<std::string> copies = arguments;
        copies.insert(copies.begin(), ARDVANE_SCAN_PROGRAM);
        std::vector<char *> argv;
        for (std::string &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || ::dup2(in, 0) < 0 ||
                ::dup2(outputOnTerminal ? slave : out, 1) < 0 || ::dup2(slave, 2) < 0)
                ::_exit(127);
            ::close(master);
            ::close(slave);
            ::alarm(60);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(slave);
        // Read until the last holder of the slave side has gone (EIO).
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count > 0)
                result.err.append(buffer, std::size_t(count));
            else if (count < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(master);
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        result.out = ReadWholeFile(outPath);
        return result;
    }

    // Fifteen pieces of a page with one link each, a kibibyte apiece.
    static std::vector<std::string> slowPage()
    {
        std::vector<std::string> pieces;
        for (int i = 0; i < 15; ++i) {
            std::string piece = "<a href=\"p" + std::to_string(i) + ".htm\">x</a>\n";
            piece.resize(1024, ' ');
            piece.back() = '\n';
            pieces.push_back(piece);
        }
        return pieces;
    }
    static std::string slowPageFinds()
    {
        std::string finds;
        for (int i = 0; i < 15; ++i)
            finds += "p" + std::to_string(i) + ".htm\n";
        return finds;
    }
};

TEST_F(ProgressLineTest, ASlowPageShowsALineOnTheTerminalThatIsWipedAtTheEnd)
{
    SlowPageServer server(slowPage());
    const RunResult result = runOnTerminal({server.url()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, slowPageFinds());
    // At least one drawing of the line: bytes of the known total, with the
    // share and the rate; every drawing starts at the line's beginning.
    const std::string &err = result.err;
    EXPECT_NE(err.find(" of 15.0 KiB ("), std::string::npos) << err;
    EXPECT_NE(err.find("%), "), std::string::npos) << err;
    EXPECT_NE(err.find("/s"), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), '\r') << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    // It ends wiped: nothing of it stays.
    const std::string wipe = "\r\x1b[K";
    ASSERT_GE(err.size(), wipe.size());
    EXPECT_EQ(err.substr(err.size() - wipe.size()), wipe) << err;
}

TEST_F(ProgressLineTest, NoLineWithoutATerminalOrWithQuiet)
{
    {
        SCOPED_TRACE("--quiet on a terminal");
        SlowPageServer server(slowPage());
        const RunResult result = runOnTerminal({"--quiet", server.url()});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, slowPageFinds());
        EXPECT_EQ(result.err, "");
    }
    {
        SCOPED_TRACE("standard error in a file");
        SlowPageServer server(slowPage());
        const RunResult result = run({server.url()});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, slowPageFinds());
        EXPECT_EQ(result.err, "");
    }
}

// Finds written to the same terminal come while the page still arrives: the
// line is wiped before the first of them and drawn no more, so that no
// drawing breaks into them.
TEST_F(ProgressLineTest, FindsOnTheTerminalTakeItOverFromTheLine)
{
    // Links only from the ninth piece on, once the line has been drawn.
    std::vector<std::string> pieces = slowPage();
    for (std::size_t i = 0; i < 8; ++i)
        pieces[i] = std::string(1023, ' ') + "\n";
    SlowPageServer server(pieces);
    const RunResult result = runOnTerminal({server.url()}, true);
    EXPECT_EQ(result.exitCode, 0);
    const std::string &terminal = result.err;
    const std::size_t first = terminal.find("p8.htm");
    ASSERT_NE(first, std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" of 15.0 KiB ("), std::string::npos) << terminal;
    EXPECT_EQ(terminal.substr(first - 4, 4), "\r\x1b[K") << terminal;
    std::string finds; // as the terminal shows them
    for (int i = 8; i < 15; ++i)
        finds += "p" + std::to_string(i) + ".htm\r\n";
    EXPECT_EQ(terminal.substr(first), finds);
}

// The finds of the part that came are written while it arrives; the
// failure follows them.
TEST_F(ProgressLineTest, TheLineIsWipedBeforeAFailureIsTold)
{
    SlowPageServer server(slowPage(), /*missing=*/100);
    const RunResult result = runOnTerminal({server.url()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, slowPageFinds());
    const std::string &err = result.err;
    const std::size_t told = err.find("ardvane-scan: ");
    ASSERT_NE(told, std::string::npos) << err;
    EXPECT_NE(err.find(" of 15.1 KiB ("), std::string::npos) << err;
    // The message starts on a clean line, and no drawing follows it.
    ASSERT_GE(told, 4u) << err;
    EXPECT_EQ(err.substr(0, told).substr(told - 4), "\r\x1b[K") << err;
    EXPECT_EQ(err.find('\r', told), err.size() - 2) << err; // the terminal's CR LF
}

} // namespace
} // namespace ardvane
