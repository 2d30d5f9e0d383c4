#include "cli/handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ardvane {

bool NeedsFullScanner(const std::vector<std::string_view> &arguments, const ParsedArguments &parsed,
                      bool baseJudged)
{
    for (std::string_view argument : arguments) {
        // Qt takes "-qmljsdebugger=..." and "-qmljsdebugger VALUE", with one
        // or two dashes, out of the command line before the scanner reads it.
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.starts_with("-qmljsdebugger"))
            return true;
    }
    if (baseJudged)
        return true;
    const ScanOptions &options = parsed.options;
    if (!parsed.error.empty() || options.help || options.version)
        return false;
    return options.source == PageSource::Address || options.absolute;
}

std::string FullScannerPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without its own name the program looks in no folder at all, and the
    // path it names is the relative one, which does not start.
    const std::filesystem::path folder = error ? std::filesystem::path() : self.parent_path();
    return (folder / ARDVANE_FULL_SCANNER).lexically_normal().string();
}

void HandOverToFullScanner(char **argv)
{
    const std::string path = FullScannerPath();
    if (path.starts_with('/'))
        ::execv(path.c_str(), argv);
    const int error = path.starts_with('/') ? errno : ENOENT;
    std::fprintf(stderr,
                 "ardvane-scan: cannot start \"%s\", which scans addresses and resolves links: "
                 "%s\n",
                 path.c_str(), std::strerror(error));
}

} // namespace ardvane
