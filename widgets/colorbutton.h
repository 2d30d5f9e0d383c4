#pragma once
// A push button that paints itself: its face in BackColor, its caption in
// ForeColor, and its face in HoverColor while the pointer is over it. All
// of QPushButton's behaviour (caption, font, focus, keyboard, default
// button, clicked) stays; only the look is ours. Enter (Return or the keypad's
// Enter) presses the button whose ActiveDefault is true, wherever the focus
// is in its window.

#include "qt/draw/canvas.h"
#include "qt/draw/color.h"
#include "qt/draw/rect.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

namespace ardvane {

// Item state bits of a draw request.
inline constexpr unsigned ODS_SELECTED = 0x0001; // pushed
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_FOCUS = 0x0010;

class TColorButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(quint32 HoverColor READ HoverColor WRITE SetHoverColor)

public:
    // A 75 x 25 button with the default colours: face clBtnFace, caption
    // clBtnText, hover clBtnFace.
    explicit TColorButton(QWidget *parent = nullptr);
    ~TColorButton() override;

    // Face colour; while the pointer is over the button, the hover colour.
    TColor BackColor() const { return m_backColor; }
    // Stores the colour; repaints only when it differs from the stored one.
    void SetBackColor(TColor color);
    // Caption colour of an enabled button.
    TColor ForeColor() const { return m_foreColor; }
    // Stores the colour; repaints only when it differs from the stored one.
    void SetForeColor(TColor color);
    // Face colour that an enter of the pointer puts into BackColor.
    TColor HoverColor() const { return m_hoverColor; }
    // Stores the colour; repaints only when it differs from the stored one.
    void SetHoverColor(TColor color);

    // BackColor as it was at the last enter of the pointer (clBlack before
    // the first); a leave writes it back.
    TColor SavedBackColor() const { return m_savedBackColor; }
    // True while this button is the window's active default button: the
    // one that Enter would press.
    bool ActiveDefault() const { return m_activeDefault; }

    // Stores the active-default flag; repaints only when it changes. Called
    // on every focus change in the button's window and on Default writes.
    void SetButtonStyle(bool activeDefault);
    // Writes QPushButton's `default` property and, once the button's window
    // exists, lets every colour button of the window re-decide ActiveDefault
    // against the window's focused control. QPushButton::setDefault() called
    // directly changes the property only; ActiveDefault then follows at the
    // next focus change.
    void SetDefault(bool isDefault);

    // Paints the whole button into itemRect on the canvas (which must have a
    // painter attached and the button's font): outline, edge, face, caption
    // and focus mark, by the state bits ODS_SELECTED, ODS_DISABLED and
    // ODS_FOCUS and by ActiveDefault. Throws when the canvas is detached.
    void DrawButton(TCanvas &canvas, const TRect &itemRect, unsigned state);

    // The designed size, which is the button's own size.
    QSize sizeHint() const override;

    // How many repaints the button has requested itself (property writes,
    // enter, leave, style, enabled and font changes). Qt's own updates are
    // not counted. For tests.
    int repaintRequests() const { return m_repaintRequests; }

protected:
    // The hover switch, ahead of QPushButton's own handling, on the pointer's
    // enter and leave messages (mouseenterleave.h), which alternate: an enter
    // saves BackColor and puts HoverColor in its place, a leave writes the
    // saved colour back; both repaint, changed or not. The button keeps no
    // "pointer is over" flag of its own: two enters in a row would keep the
    // hover colour.
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void requestRepaint();
    // The active-default rule for a focus change to `focused` (may be null).
    void focusChangedTo(const QWidget *focused);
    void applicationFocusChanged(QWidget *old, QWidget *now);
    // Watches the keys that reach this button's window unhandled.
    void watchWindow();
    // Clicks when this button is the active default one; false otherwise.
    bool pressedByEnter();

    QPointer<QWidget> m_watchedWindow;

    TColor m_savedBackColor = clBlack;
    std::unique_ptr<TCanvas> m_drawCanvas;
    bool m_activeDefault = false;
    TColor m_backColor = clBlack;
    TColor m_foreColor = clBlack;
    TColor m_hoverColor = clBlack;
    int m_repaintRequests = 0;
};

} // namespace ardvane
