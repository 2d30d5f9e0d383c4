#pragma once
// ardvane-scan's run from its command line to its exit status: the key
// parser on the command line. Fetches a page (or takes one saved in a file),
// scans it with the main window's link rule (or rules from a file) and
// prints every find. The scan itself is the window's; this brings the
// arguments, the output and the exit statuses. With --html the page is read
// as HTML instead (htmlmode.h), and either way a scan that finds nothing says
// why. The same code runs in ardvane-scan, which links nothing of Qt, and in
// the full scanner, which has Qt's parts (qtscanparts.h).

#include "cli/qtscanparts.h"

namespace ardvane {

// Runs the scanner on `argc` and `argv` as main has them and returns its exit
// status. `qt` is the full scanner's Qt parts; null in ardvane-scan, which
// hands a run that needs them over to the full scanner (handover.h) before it
// reads or writes anything. The program's version, for --version, is
// ARDVANE_VERSION.
int RunScanProgram(int argc, char **argv, QtScanParts *qt);

} // namespace ardvane
