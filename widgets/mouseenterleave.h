#pragma once
// Enter and leave messages for the control under the mouse pointer.
//
// Whenever what lies under the pointer may have changed (the pointer moved, a
// mouse button went down or up, the wheel turned, Qt reported an enter or a
// leave, a modal dialog blocked or released a window), the watcher finds the
// control under the pointer, disabled controls included. When it is not the
// control found the time before, the old one gets CM_MOUSELEAVE and the new
// one CM_MOUSEENTER. While a control holds the mouse (a button was pressed on
// it and not yet released), only that control gets them: dragged off it gets
// CM_MOUSELEAVE, dragged back CM_MOUSEENTER, and the control under the pointer
// at the release gets CM_MOUSEENTER then.
//
// So for every control the two messages alternate, starting with an enter.
// Qt's own Enter and Leave events do not promise that: a modal dialog that
// opens under the pointer gives the control below a Leave and, once closed,
// two Enters; and a control held and dragged off hears of it only at the
// release. A control that keeps a state per enter and leave (the colour
// button's saved face colour) relies on these messages instead.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ardvane {

// The two messages: plain QEvents of these types, sent (not posted) to the
// control.
inline constexpr QEvent::Type CM_MOUSEENTER = static_cast<QEvent::Type>(QEvent::User + 0x13);
inline constexpr QEvent::Type CM_MOUSELEAVE = static_cast<QEvent::Type>(QEvent::User + 0x14);

class MouseEnterLeave : public QObject
{
    Q_OBJECT

public:
    // Starts watching the pointer for the whole application; later calls do
    // nothing. Needs the QApplication, which owns the watcher.
    static void Start();
    // The control that got the last CM_MOUSEENTER and no CM_MOUSELEAVE since;
    // null when there is none or before Start().
    static QWidget *Current();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MouseEnterLeave(QObject *parent);
    // Asks for one check once the events at hand have been handled; several
    // requests before it runs make one check.
    void scheduleCheck();
    void check();

    // The control found the time before.
    QPointer<QWidget> m_current;
    // The control that holds the mouse, while a button is down.
    QPointer<QWidget> m_capture;
    bool m_checkScheduled = false;
};

} // namespace ardvane
