#pragma once
// The full scanner's Qt parts (qtscanparts.h): an address fetched through
// the scan unit (RunScan, LoadHtmlPage), written to a file only when
// --scratch keeps it (a page cut short there is removed by an ending signal
// as well), and link targets resolved with Qt's URL type (LinkResolver). The program needs a
// QCoreApplication for the fetch.

#include "cli/qtscanparts.h"

namespace ardvane {

class NetScanParts final : public QtScanParts
{
public:
    bool IsUsableBase(std::string_view base) override;
    ScanOutcome ScanAddress(const ScanOptions &options, const TStringList &rules,
                            ProgressLine &progress, const TKeyFoundEvent &onFind,
                            const std::function<void(std::string_view)> &onText) override;
    HtmlPage FetchHtmlPage(const ScanOptions &options, ProgressLine &progress) override;
    TargetResolver ResolverFor(const ScanOptions &options, const std::string &address,
                               std::string_view text) override;
};

} // namespace ardvane
