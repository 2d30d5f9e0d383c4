// ardvane-scan-net, the full scanner: the same program as ardvane-scan with
// Qt's parts, which fetch addresses and resolve links. ardvane-scan hands it
// the runs that need them, with their command line as it was.

#include "cli/netparts.h"
#include "cli/scanprogram.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The HTTP client's sockets need an application object (no event loop).
    QCoreApplication application(argc, argv);
    ardvane::NetScanParts parts;
    return ardvane::RunScanProgram(argc, argv, &parts);
}
