#include "app/errorbox.h"

#include "core/base/exceptions.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace ardvane {

namespace {

// The failure's own text, or kUnknownFailureText; makes no copy.
const char *failureMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return kUnknownFailureText;
    }
}

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

bool Guarded(const std::function<void()> &action,
             const std::function<void(const QString &text)> &show)
{
    std::exception_ptr failure;
    try {
        action();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    const char *message = failureMessage(failure);
    try {
        show(QString::fromUtf8(WithFullStop(message)));
    } catch (...) {
        // Nothing is left to show the failure with (the box failed too, or
        // memory ran out); it is not lost all the same.
        std::fprintf(stderr, "%s\n", message);
    }
    return false;
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    ShowErrorBox(parent, QCoreApplication::applicationName(), text);
}

void ShowErrorBox(QWidget *parent, const QString &title, const QString &text)
{
    showBox(parent, QMessageBox::Critical, title, text);
}

void ShowInformationBox(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Information, QCoreApplication::applicationName(), text);
}

} // namespace ardvane
