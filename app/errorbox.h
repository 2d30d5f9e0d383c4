#pragma once
// The window's one guard and its one error box. A failure that a user action
// lets through ends as text in a box, and the program goes on: every slot and
// handler of the window that can fail runs inside Guarded, and every failure
// the window words for the user is shown by ShowErrorBox. What the window
// says that is no failure comes in the same box with an information icon.

#include <QString>

#include <functional>

class QWidget;

namespace ardvane {

// What the guard says for a failure that carries no text of its own (one
// that is not a std::exception).
inline constexpr const char *kUnknownFailureText = "Unknown error";

// Runs `action`. A failure it lets through, of whatever kind, ends it: its
// text goes to `show`, and Guarded returns false; true when `action` ended
// without one. The text is a std::exception's what() with WithFullStop's full
// stop, or kUnknownFailureText with one for anything else. Guarded itself
// never throws: should `show` fail too, the text is written to standard error.
bool Guarded(const std::function<void()> &action,
             const std::function<void(const QString &text)> &show);

// The error box: a message box with an error icon and one OK button, modal
// for the application, titled with the application's name
// (QCoreApplication::applicationName(), which main sets to "Ardvane"). Placed
// over `parent`, which may be null. Returns once it has been closed.
void ShowErrorBox(QWidget *parent, const QString &text);

// A box like the error box with an information icon: what the window says
// that is no failure (a scan that was redirected, see TForm1).
void ShowInformationBox(QWidget *parent, const QString &text);

// A box like the error box under a title of its own: the thread component's
// failure box ("Application Error", see TThreadRunner::SetFailureBox).
void ShowErrorBox(QWidget *parent, const QString &title, const QString &text);

} // namespace ardvane
