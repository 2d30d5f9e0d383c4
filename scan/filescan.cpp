#include "scan/filescan.h"

#include "core/base/exceptions.h"
#include "scan/textpieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace ardvane {

namespace {

// Why there is no file to read at `path`: the system's reason, or that it
// is a folder.
int missingFileError(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) != 0 ? errno : EISDIR;
}

// A regular file of at most this many bytes is read in pieces: joining its
// lines at most doubles it, so its text never grows past what the parser
// takes, and no "Text too long" can come after finds have been handed on.
constexpr std::uint64_t kMostInPieces = THTMLKeyParser::kMaxTextLength / 2;

// True when `path` names, by the rules of `kinds`, a regular file small
// enough to be read in pieces. Looked at before it is opened: opening a pipe
// and closing it again would take it from its writer.
bool readsInPieces(const std::string &path, FileKinds kinds)
{
    struct stat info
    {
    };
    const int looked = kinds == FileKinds::RegularOnly ? ::lstat(path.c_str(), &info)
                                                       : ::stat(path.c_str(), &info);
    return looked == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) <= kMostInPieces;
}

} // namespace

void SetUpScanParser(THTMLKeyParser &parser, const TStringList &rules, FileKinds fileKinds,
                     const TKeyFoundEvent &onFind)
{
    parser.SetParser(rules);
    parser.SetNamedFileKinds(fileKinds);
    parser.SetOnKeyFound(onFind);
    // Nothing reads the finds' records: each find is handed on as it comes.
    parser.SetKeepFinds(false);
}

void ScanPageFile(const std::string &path, const TStringList &rules, FileKinds fileKinds,
                  const TKeyFoundEvent &onFind)
{
    // Rules that are no rules fail before anything is read.
    THTMLKeyParser parser;
    SetUpScanParser(parser, rules, fileKinds, onFind);
    // The parser passes over a missing file in silence, as it must for a
    // scratch file; a file that the user names is theirs, and its absence is
    // a failure.
    if (!FileExists(path))
        throw CannotOpenFile(path, missingFileError(path));
    // A regular file is read a piece at a time into a buffer that is used
    // again and again: the parser holds only what its finds still need, and
    // the scan touches a few hundred kilobytes of memory instead of as much
    // fresh memory as the page (which costs more than the reading). Without
    // rules nothing is read at all, as the parser does with its file name.
    if (parser.RuleCount() > 0 && readsInPieces(path, fileKinds)) {
        // Opened as the parser opens its file, with the same failures.
        const OpenedFile opened = OpenForReading(path, fileKinds);
        if (opened.fd >= 0) {
            const FileDescriptor closed(opened.fd);
            // The name may have changed hands since it was looked at.
            if (opened.regular && opened.size <= kMostInPieces) {
                // The bytes the file held when it was opened, and no more:
                // a page that grows while it is read keeps within the limit.
                PieceTextSource source(opened.fd, path, PieceTextSource::Form::Joined);
                source.SetMostBytes(opened.size);
                parser.AnalyseStream(source);
                return;
            }
        }
    }
    // Anything else (a pipe, standard input, a device, a larger file) is read
    // whole by the parser. A new file name analyses the file at once.
    parser.SetFileName(path);
}

HtmlPage LoadHtmlFile(const std::string &page)
{
    const std::string path = page == kStandardInputName ? "/dev/stdin" : page;
    HtmlPage loaded;
    loaded.outcome.page = page;
    loaded.m_file = std::make_unique<MappedFile>(path, FileKinds::Any);
    if (!loaded.m_file->IsOpen())
        throw CannotOpenFile(FullPath(path), missingFileError(path));
    loaded.m_file->Load(std::numeric_limits<std::size_t>::max());
    return loaded;
}

PageFileReader::PageFileReader(const std::string &page)
    : m_path(page == kStandardInputName ? "/dev/stdin" : page)
{
    m_fd = OpenForReading(m_path, FileKinds::Any).fd;
    if (m_fd < 0)
        throw CannotOpenFile(FullPath(m_path), missingFileError(m_path));
}

PageFileReader::~PageFileReader()
{
    ::close(m_fd);
}

std::size_t PageFileReader::Read(std::span<char> into)
{
    const long got = ReadAgainWhenInterrupted(m_fd, into.data(), into.size());
    if (got < 0)
        throw CannotOpenFile(FullPath(m_path), errno);
    return static_cast<std::size_t>(got);
}

std::size_t PageFileReader::Fill(std::span<char> into)
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        const std::size_t got = Read(into.subspan(filled));
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

std::optional<std::uint64_t> PageFileReader::RegularFileSize() const
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t PageFileReader::ReadAt(std::span<char> into, std::uint64_t offset) const
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, into.data(), into.size(), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw CannotOpenFile(FullPath(m_path), errno);
    }
}

} // namespace ardvane
