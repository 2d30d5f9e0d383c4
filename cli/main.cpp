// ardvane-scan, the program users run: it links nothing of Qt, so that it
// starts at once, and scans files itself. A run that needs Qt (an address to
// fetch, links to resolve) it hands over to the full scanner (handover.h).

#include "cli/scanprogram.h"

int main(int argc, char **argv)
{
    return ardvane::RunScanProgram(argc, argv, nullptr);
}
