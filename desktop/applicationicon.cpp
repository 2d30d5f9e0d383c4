#include "desktop/applicationicon.h"

#include <QString>

// The pictures live in a resource compiled into this static library. Nothing
// else refers to the resource's object file, so the linker would leave it out
// of the program; calling its initialiser here pulls it in. The macro has to
// stand outside any namespace.
static void initApplicationIconResource()
{
    Q_INIT_RESOURCE(ardvane_icons);
}

namespace ardvane {

QIcon ApplicationIcon()
{
    initApplicationIconResource();
    QIcon icon;
    for (int size : kApplicationIconSizes)
        icon.addFile(QStringLiteral(":/ardvane/icons/ardvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace ardvane
