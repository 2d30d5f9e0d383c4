#pragma once
// A scan of a page that lies in a file the user names, in either mode: the
// part of a scan that needs no network, and so nothing of Qt. The rule mode
// hands a regular file to its parser in pieces (PieceTextSource), anything
// else whole; the HTML mode reads it in pieces (PageFileReader), or whole
// where it needs the whole page.

#include "core/base/fileio.h"
#include "core/base/stringlist.h"
#include "core/parser/htmlkeyparser.h"
#include "scan/htmlpage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ardvane {

// Makes `parser` analyse as a scan does: builds the rules (throws
// EStringListError or EConvertError for rules that are no rules), takes the
// files of `fileKinds` at the name it reads, and hands each find to `onFind`
// as it comes, keeping no record of it (nothing reads the records).
void SetUpScanParser(THTMLKeyParser &parser, const TStringList &rules, FileKinds fileKinds,
                     const TKeyFoundEvent &onFind);

// Analyses the file at `path` with `rules`, each find reaching `onFind` in
// text order with the analysing parser as its sender. The rules are built
// before the file is read. A regular file of up to half the parser's limit
// is read in pieces, each find handed on as soon as it is known (the
// sender's AnalysedText() is then empty: a handler copies what it keeps);
// anything else is read whole first. Throws what SetUpScanParser throws, EFOpenError
// "Cannot open file ..." when the file is missing (a directory too) or
// cannot be opened or read, Exception "Text too long to analyse: ..." for a
// page longer than the parser takes, and lets through what `onFind` throws.
void ScanPageFile(const std::string &path, const TStringList &rules, FileKinds fileKinds,
                  const TKeyFoundEvent &onFind);

// The HTML mode's page from the file `page` names (kStandardInputName:
// standard input), all of its bytes (a NUL byte too): a link, a pipe or a
// device is the user's to give. Its outcome names `page`, as given. Throws
// EFOpenError "Cannot open file "<full path>". <reason>" when it is missing
// (a directory too) or cannot be read (standard input as "/dev/stdin").
HtmlPage LoadHtmlFile(const std::string &page);

// The file `page` names (kStandardInputName: standard input), read from
// start to end in pieces, for a scan that needs only a window of the page
// at a time. Opening fails as LoadHtmlFile does.
class PageFileReader
{
public:
    explicit PageFileReader(const std::string &page);
    ~PageFileReader();
    PageFileReader(const PageFileReader &) = delete;
    PageFileReader &operator=(const PageFileReader &) = delete;

    // Reads the next bytes into `into`, up to its size, as many as one read
    // of the system gives (a pipe may give fewer); 0 at the end. Throws
    // EFOpenError "Cannot open file "<full path>". <reason>" when the system
    // fails to read.
    std::size_t Read(std::span<char> into);
    // As Read, until `into` is full or the file ends: the bytes read.
    std::size_t Fill(std::span<char> into);

    // The file's size when it is a regular file, which ReadAt reads; none
    // for a pipe, a device and the like.
    std::optional<std::uint64_t> RegularFileSize() const;
    // For a regular file: as Read, from byte `offset` of the file on,
    // leaving Read's place where it is. Safe to call from several threads.
    std::size_t ReadAt(std::span<char> into, std::uint64_t offset) const;

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace ardvane
