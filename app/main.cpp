// Start-up: the application object and its title, the main window built
// from its form description, and the message loop until that window closes.

#include "app/errorbox.h"
#include "app/unit1.h"
#include "core/parser/casetables.h"
#include "desktop/applicationicon.h"

#include <QApplication>

#include <clocale>

int main(int argc, char **argv)
{
    // The parser's case tables follow the user's locale and are built once,
    // before any thread exists.
    std::setlocale(LC_CTYPE, "");
    ardvane::InitCaseTables();

    QApplication application(argc, argv);
    // "Ardvane" is the application's name, which is also its display name, the
    // error box's title and what the desktop entry (ardvane.desktop) shows in
    // task lists. The display name is not set explicitly: Qt would append it
    // to every window title, and the main window's caption is "Ardvane by
    // Morlet" exactly.
    QApplication::setApplicationName(QStringLiteral("Ardvane"));
    QApplication::setDesktopFileName(QStringLiteral("ardvane"));
    QApplication::setWindowIcon(ardvane::ApplicationIcon());

    // A window that cannot be built is said so in the error box; the program
    // then ends.
    std::unique_ptr<ardvane::TForm1> form;
    if (!ardvane::Guarded([&form] { form = std::make_unique<ardvane::TForm1>(); },
                          [](const QString &text) { ardvane::ShowErrorBox(nullptr, text); }))
        return 1;
    // The desktop's window lists name the running program by its title, as
    // they show a window by its icon name, not by its caption.
    form->setWindowIconText(QApplication::applicationName());
    form->show();
    return application.exec();
}
