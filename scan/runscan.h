#pragma once
// One scan: a page, fetched from an address or read from a file, is analysed
// with rules of five lines, and every find is reported in text order. The
// window's scan button and ardvane-scan both run it.
//
// A page from an address goes through these steps, in this order:
//   1. fetch it (an HTTP/1.0 GET); its body's lines are written out as the
//      bytes arrive, CR LF after each (the string list's text rules, see
//      CrLfWriter), into memory, so that the page is held once, as that
//      text, and never as lines;
//   2. with the first bytes (or when the fetch ends), make the scratch
//      file's folder, when asked;
//   3. create the scratch file anew, for this user alone; the text goes into
//      it as it comes;
//   4. once the fetch has ended and every byte is in the file, close the
//      file (a failed fetch leaves it as AfterFailedFetch says);
//   5. analyse the text, which is exactly the scratch file's bytes (read
//      back by its name only when it could not be kept in memory); with
//      TextHeld::InPieces this step runs beside the others, making the same
//      lines of the body as it comes, and the scratch file is kept only
//      when the request names one; with TextHeld::WholeWhileArriving it runs
//      beside the others on the text as it is kept, and its finds count only
//      once the steps before have ended as they must.
// A page from a file is read into memory and analysed there.

#include "core/base/fileio.h"
#include "core/base/stringlist.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"
#include "qt/net/fetchpage.h"
#include "scan/scanoutcome.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ardvane {

// What a fetch that fails leaves behind.
enum class AfterFailedFetch {
    // The scan goes on without lines: the scratch file is written empty and
    // analysed, and nothing is found (the window: the page has no links).
    ScanNothing,
    // The scan ends at once and the scratch file is left as it was
    // (ardvane-scan: a kept page is replaced only by a page that came). So a
    // page kept at a named path is written to a new file beside it, which
    // takes the name only once the whole page has come and is removed
    // otherwise; a file the caller created is left empty.
    Stop,
};

// Where a fetched page is kept while it is analysed: a file that the scan
// creates at `path` when the page's first bytes come (or when the fetch ends,
// for a page without any), or one that the caller created
// already (`created`), which the scan writes through and reads back by its
// name.
struct ScratchFile
{
    std::string path;
    // Creates the missing folders on the way to `path` first, each for this
    // user alone.
    bool makeFolders = false;
    // When set, `path` and `makeFolders` are not used. Not owned.
    NewPrivateFile *created = nullptr;
    // Told the name of the file that a page kept at `path` is written to
    // while it arrives (see AfterFailedFetch::Stop), right after it is
    // created: a caller that an ending signal may stop removes it then.
    std::function<void(const std::string &)> onBesideFile;
};

// How a fetched page's text is held while it is analysed.
enum class TextHeld {
    // Whole, in memory, and analysed once every byte has come: the parser's
    // AnalysedText() shares it, so that a handler can keep its finds as
    // places in it (the window's list).
    Whole,
    // Analysed while the page still arrives, its lines made a piece at a
    // time behind the fetch (handed over in memory, not read back from the
    // scratch file), so that memory does not grow with the page and the
    // finds come while it arrives (ardvane-scan). A request that names no
    // scratch file (neither `path` nor `created`) keeps none. The
    // finds reach the handler before the fetch is known to succeed: when it
    // fails part-way, those of the part that came have been reported, and
    // the outcome tells the failure. AnalysedText() is empty: a handler
    // copies what it keeps. A text that grows past the parser's limit ends
    // the fetch and the scan with the parser's failure.
    InPieces,
    // Whole, in memory, as with Whole (AnalysedText() shares it), but
    // analysed while the page still arrives, beside the fetch, so that the
    // analysis is mostly done when the last byte comes (the window). The
    // finds reach the handler before the page is known to have come:
    // onFindsSettled tells which of them are the page's. AnalysedText() is
    // the text as far as it has come: the texts of one scan all begin at the
    // same byte, each a longer stretch of the page than the one before.
    WholeWhileArriving,
};

struct ScanRequest
{
    ScanSource source = ScanSource::Address;
    // The address as typed (see SplitAddress), or the file's path.
    std::string page;
    // Rule lines, five to a rule (see THTMLKeyParser).
    TStringList rules = LinkRuleLines();
    // For an address: where the page is kept, how long the fetch waits and
    // what stops it, and what a failed fetch leaves behind.
    ScratchFile scratch;
    FetchOptions fetch;
    AfterFailedFetch afterFailedFetch = AfterFailedFetch::ScanNothing;
    TextHeld textHeld = TextHeld::Whole;
    // With TextHeld::InPieces: each new stretch of the analysed text, in
    // order and each byte once, on the calling thread as the analysis reads
    // it (for what the caller wants to know of the page beside its finds).
    std::function<void(std::string_view)> onText;
    // Told once, on any thread, whether the finds reported so far are the
    // page's: with WholeWhileArriving, the caller holds them back until it
    // is told, and shows them when `keep` (the page has come and the
    // scratch file holds it) or drops them otherwise (the fetch failed, the
    // scratch file could not be written, or the text could not be kept and
    // is analysed again from the file), along with any reported after the
    // word. Every find reported after a `keep` is the page's. With Whole it
    // is told before the first find, with `keep` when the page came; with
    // InPieces never.
    std::function<void(bool keep)> onFindsSettled;
    // The files the analysis takes at the name it reads: a scratch file is
    // the program's own (RegularOnly); a file the user names may be a link,
    // a pipe or a device (Any).
    FileKinds fileKinds = FileKinds::RegularOnly;
};

// Runs one scan on the calling thread, which needs no event loop (the
// program needs a QCoreApplication for a fetch). The rules are built before
// anything is fetched or read; each find reaches `onFind` on the calling
// thread, in text order, with the analysing parser as its sender. A fetch
// that fails is no exception: it is in the outcome. Throws what the class
// library throws for the steps that fail otherwise, and lets through what
// `onFind` throws:
//   - EStringListError or EConvertError for rules that are no rules;
//   - EFCreateError when the scratch file cannot be created, EWriteError
//     "Stream write error" when it cannot be written;
//   - EFOpenError when the page's file is missing (for a file the request
//     names) or cannot be opened or read, Exception "Text too long to
//     analyse: ..." for a page longer than the parser takes.
ScanOutcome RunScan(const ScanRequest &request, const TKeyFoundEvent &onFind);

} // namespace ardvane
