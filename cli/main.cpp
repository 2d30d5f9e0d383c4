// ardvane-scan: the key parser on the command line. Fetches a page (or takes
// one saved in a file), scans it with the main window's link rule (or rules
// from a file) and prints every find.

#include "cli/resultwriter.h"
#include "cli/scanoptions.h"
#include "parser/casetables.h"
#include "parser/htmlkeyparser.h"
#include "platform/base/exceptions.h"
#include "platform/base/fileio.h"
#include "platform/net/fetchpage.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ardvane {

namespace {

// Exit statuses, as --help lists them.
constexpr int kExitScanned = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The main window's rule: the address of every anchor.
TStringList linkRule()
{
    TStringList lines;
    for (const char *line : {"google", "<a href=\"", "\">", "-1", "0"})
        lines.Add(line);
    return lines;
}

int reportFailure(const std::string &message)
{
    std::fprintf(stderr, "ardvane-scan: %s\n", message.c_str());
    return kExitFailed;
}

// The parser passes over a missing page in silence, as the window wants;
// here the user named the file, so its absence is an error.
void requireReadableFile(const std::string &path)
{
    if (FileExists(path))
        return;
    struct stat info
    {
    };
    const int error = ::stat(path.c_str(), &info) != 0 ? errno : EISDIR;
    throw CannotOpenFile(path, error);
}

// A private scratch file of our own, so that a scan never trips over the
// window's or another scan's; removed when the scan ends.
class TemporaryScratchFile
{
public:
    TemporaryScratchFile()
    {
        const char *folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/ardvane-scan-XXXXXX";
        const int fd = ::mkstemp(m_path.data());
        if (fd < 0)
            throw CannotCreateFile(m_path, errno);
        ::close(fd);
    }
    ~TemporaryScratchFile() { ::unlink(m_path.c_str()); }
    TemporaryScratchFile(const TemporaryScratchFile &) = delete;
    TemporaryScratchFile &operator=(const TemporaryScratchFile &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Fetches the page as the window's scan does and writes its lines, each
// followed by CR LF, to `scratch`. A failed fetch is an error here.
void fetchToScratch(const std::string &address, const std::string &scratch)
{
    TStringList lines;
    std::string reason;
    if (!FetchPage(address, lines, FetchOptions(), &reason))
        throw Exception("Cannot fetch \"" + RedactAddress(address) + "\". " + reason);
    NewPrivateFile file(scratch);
    lines.WriteText([&file](std::string_view block) { file.Write(block); });
}

int runScan(const ScanOptions &options)
{
    THTMLKeyParser parser;
    TStringList rules = linkRule();
    if (!options.rulesFile.empty()) {
        rules.LoadFromFile(options.rulesFile);
        try {
            parser.SetParser(rules);
        } catch (const Exception &error) {
            return reportFailure("rules file \"" + options.rulesFile + "\": " + error.Message());
        }
    } else {
        parser.SetParser(rules);
    }

    std::string page = options.page;
    std::unique_ptr<TemporaryScratchFile> temporary;
    if (options.source == PageSource::Address) {
        if (options.scratchFile.empty()) {
            temporary = std::make_unique<TemporaryScratchFile>();
            page = temporary->path();
        } else {
            page = options.scratchFile;
        }
        fetchToScratch(options.page, page);
    } else {
        requireReadableFile(page);
        // The user named this file: a link, a pipe or a device is theirs to
        // give (its text still ends at its first NUL byte, within the limit).
        parser.SetNamedFileKinds(FileKinds::Any);
    }
    ResultWriter output(stdout, options.nulTerminated ? '\0' : '\n');
    parser.SetOnKeyFound([&output](THTMLKeyParser *, const std::string &, std::string_view found,
                                   std::string_view) { output.add(found); });
    // A new file name analyses the file at once.
    parser.SetFileName(page);
    output.flush();
    return kExitScanned;
}

} // namespace

} // namespace ardvane

int main(int argc, char **argv)
{
    using namespace ardvane;
    // Letter case follows the user's locale; the tables are made before any
    // search and never change afterwards.
    std::setlocale(LC_CTYPE, "");
    InitCaseTables();
    // The HTTP client's sockets need an application object (no event loop).
    QCoreApplication application(argc, argv);

    const ParsedArguments parsed =
        parseScanArguments(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ardvane-scan: %s\nTry 'ardvane-scan --help'.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(scanUsageText().c_str(), stdout);
        return kExitScanned;
    }
    try {
        return runScan(parsed.options);
    } catch (const Exception &error) {
        return reportFailure(error.Message());
    } catch (const std::exception &error) {
        return reportFailure(error.what());
    }
}
