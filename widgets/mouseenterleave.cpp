#include "widgets/mouseenterleave.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

namespace ardvane {

namespace {

QPointer<MouseEnterLeave> &watcher()
{
    static QPointer<MouseEnterLeave> instance;
    return instance;
}

} // namespace

MouseEnterLeave::MouseEnterLeave(QObject *parent) : QObject(parent) {}

void MouseEnterLeave::Start()
{
    if (watcher() || qApp == nullptr)
        return;
    watcher() = new MouseEnterLeave(qApp);
    qApp->installEventFilter(watcher());
}

QWidget *MouseEnterLeave::Current()
{
    return watcher() ? watcher()->m_current.data() : nullptr;
}

bool MouseEnterLeave::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The first widget that a press reaches is the one under the
        // pointer, which Qt gives the mouse until the last button is up; its
        // parents see the press after it when it passes on.
        if (!m_capture && watched->isWidgetType())
            m_capture = static_cast<QWidget *>(watched);
        scheduleCheck();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            m_capture = nullptr;
        scheduleCheck();
        break;
    case QEvent::WindowBlocked:
        // A modal dialog takes the mouse from the window it blocks.
        if (m_capture && m_capture->window() == watched)
            m_capture = nullptr;
        scheduleCheck();
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
    case QEvent::WindowUnblocked:
        scheduleCheck();
        break;
    default:
        break;
    }
    return false;
}

void MouseEnterLeave::scheduleCheck()
{
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QMetaObject::invokeMethod(this, &MouseEnterLeave::check, Qt::QueuedConnection);
}

void MouseEnterLeave::check()
{
    m_checkScheduled = false;
    // A release that went elsewhere (to another program, or while a dialog
    // blocked the window) still ends the hold.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        m_capture = nullptr;
    QWidget *found = QApplication::widgetAt(QCursor::pos());
    if (m_capture && found != m_capture)
        found = nullptr;
    if (found == m_current)
        return;

    const QPointer<QWidget> old = m_current;
    m_current = found;
    if (old) {
        QEvent leave(CM_MOUSELEAVE);
        QCoreApplication::sendEvent(old, &leave);
    }
    // The leave's handler may have changed what is current, or deleted it.
    if (m_current && m_current == found) {
        QEvent enter(CM_MOUSEENTER);
        QCoreApplication::sendEvent(found, &enter);
    }
}

} // namespace ardvane
