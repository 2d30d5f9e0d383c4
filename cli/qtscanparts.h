#pragma once
// What a scan needs of Qt: fetching a page from an address (Qt Network), and
// resolving link targets against a base address (QUrl) for --absolute and
// --base. The full scanner, ardvane-scan-net, has these parts; ardvane-scan
// links nothing of Qt, so that a scan of a file starts at once, and hands a
// run that needs them over to the full scanner before it begins (see
// handover.h). Everything else of a scan is the same code in both programs.

#include "cli/progressline.h"
#include "cli/scanoptions.h"
#include "core/base/stringlist.h"
#include "core/parser/htmlkeyparser.h"
#include "scan/htmlpage.h"
#include "scan/scanoutcome.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ardvane {

// A target resolved against a page's base (see LinkResolver::Resolve): the
// view is valid until the next call.
using TargetResolver = std::function<std::optional<std::string_view>(std::string_view target)>;

class QtScanParts
{
public:
    virtual ~QtScanParts() = default;

    // True when `base` (--base) is an absolute address that targets can be
    // resolved against.
    virtual bool IsUsableBase(std::string_view base) = 0;

    // The rule mode's scan of the page at `options.page`'s address (RunScan):
    // fetched, the progress on `progress`, each redirection followed told on
    // standard error, and analysed with `rules` while it arrives, each find
    // reaching `onFind` and each new stretch of the analysed text `onText`;
    // written to --scratch's file too, when it names one (an ending signal
    // removes a page cut short). A fetch that fails ends the scan (a kept
    // page stays as it was). Throws what RunScan throws.
    virtual ScanOutcome ScanAddress(const ScanOptions &options, const TStringList &rules,
                                    ProgressLine &progress, const TKeyFoundEvent &onFind,
                                    const std::function<void(std::string_view)> &onText) = 0;

    // The HTML mode's page fetched from `options.page`'s address (and
    // written to --scratch's file), as LoadHtmlPage does, the progress on
    // `progress`.
    virtual HtmlPage FetchHtmlPage(const ScanOptions &options, ProgressLine &progress) = 0;

    // --absolute: resolves targets against the page's base, its first <base
    // href> in `text` resolved against the address the page came from
    // (`address`) or against --base for a file; that address when there is
    // none or it leads nowhere.
    virtual TargetResolver ResolverFor(const ScanOptions &options, const std::string &address,
                                       std::string_view text) = 0;
};

// The parts, which a run that needs them has: ardvane-scan hands every such
// run over to the full scanner before it begins. Throws std::logic_error
// when they are missing all the same.
inline QtScanParts &RequireQt(QtScanParts *qt)
{
    if (!qt)
        throw std::logic_error("a scan that needs Qt began without it");
    return *qt;
}

} // namespace ardvane
