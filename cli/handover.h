#pragma once
// ardvane-scan links nothing of Qt, so that a scan of a file starts at once.
// A run that needs Qt (an address to fetch, --absolute, a --base to judge) it
// hands over to the full scanner, ardvane-scan-net, a program built from the
// same code with Qt's parts (qtscanparts.h), by replacing itself with it:
// the same arguments, the same environment, the same process (so its signals
// and exit status are the user's).

#include "cli/scanoptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

// True when ardvane-scan cannot run the scan that `arguments` (those after
// the program name) ask for itself, and hands it over: a valid run that
// fetches an address or resolves links (--absolute); a command line whose
// --base had to be judged to tell whether it is valid (`baseJudged`: its
// parse asked); and any argument that Qt's start-up in the full scanner
// takes for itself (-qmljsdebugger...), which that program never sees.
bool NeedsFullScanner(const std::vector<std::string_view> &arguments, const ParsedArguments &parsed,
                      bool baseJudged);

// The full scanner's path: a fixed place relative to the folder of the
// running program's file (as /proc/self/exe names it, links resolved), the
// same in the build tree and the installed tree. Never looked up through
// PATH or the environment: outside input does not choose what runs.
std::string FullScannerPath();

// Replaces the running program with the full scanner, giving it `argv` as
// it is. Returns only when that fails, having told why on standard error
// ("ardvane-scan: cannot start "<path>", which scans addresses and resolves
// links: <reason>"); the caller then exits with kExitFailed.
void HandOverToFullScanner(char **argv);

} // namespace ardvane
