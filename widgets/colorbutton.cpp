#include "widgets/colorbutton.h"

#include "qt/draw/canvasdrawscope.h"
#include "qt/draw/drawcalls.h"
#include "widgets/mouseenterleave.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace ardvane {

namespace {

// The size that a button has until its owner gives it another.
constexpr int DefaultWidth = 75;
constexpr int DefaultHeight = 25;

// How far inside the button's outer edge the focus mark runs.
constexpr int FocusMarkInset = 4;

// Return or the keypad's Enter, without Shift, Control, Alt or Meta.
bool isEnterKey(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TColorButton::TColorButton(QWidget *parent)
    : QPushButton(parent), m_drawCanvas(std::make_unique<TCanvas>())
{
    resize(DefaultWidth, DefaultHeight);
    SetBackColor(clBtnFace);
    SetForeColor(clBtnText);
    SetHoverColor(clBtnFace);
    connect(qApp, &QApplication::focusChanged, this, &TColorButton::applicationFocusChanged);
    MouseEnterLeave::Start();
}

TColorButton::~TColorButton() = default;

void TColorButton::SetBackColor(TColor color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    requestRepaint();
}

void TColorButton::SetForeColor(TColor color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    requestRepaint();
}

void TColorButton::SetHoverColor(TColor color)
{
    if (color == m_hoverColor)
        return;
    m_hoverColor = color;
    requestRepaint();
}

void TColorButton::SetButtonStyle(bool activeDefault)
{
    if (activeDefault == m_activeDefault)
        return;
    m_activeDefault = activeDefault;
    requestRepaint();
}

void TColorButton::SetDefault(bool isDefault)
{
    setDefault(isDefault);
    // A button without a native window yet has no window to ask: its flag
    // is settled by the first focus change after it is shown.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    QWidget *form = window();
    const QWidget *focused = form->focusWidget();
    if (auto *self = qobject_cast<TColorButton *>(form))
        self->focusChangedTo(focused);
    for (TColorButton *button : form->findChildren<TColorButton *>())
        button->focusChangedTo(focused);
}

void TColorButton::focusChangedTo(const QWidget *focused)
{
    if (focused == this)
        SetButtonStyle(true);
    else if (qobject_cast<const QPushButton *>(focused))
        SetButtonStyle(false);
    else
        SetButtonStyle(isDefault());
}

void TColorButton::applicationFocusChanged(QWidget *, QWidget *now)
{
    // Only a change of the focused control inside this button's window
    // counts; the focus leaving the window (now is null) or moving in
    // another window leaves the window's active default as it is.
    if (now && now->window() == window())
        focusChangedTo(now);
}

bool TColorButton::pressedByEnter()
{
    if (!m_activeDefault || !isVisible() || !isEnabled())
        return false;
    click();
    return true;
}

void TColorButton::watchWindow()
{
    QWidget *form = window();
    if (form == m_watchedWindow || form == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = form;
    form->installEventFilter(this);
}

bool TColorButton::event(QEvent *event)
{
    // The hover switch, ahead of the push button's own handling. No "pointer
    // is over" flag: every enter saves, every leave writes back.
    if (event->type() == CM_MOUSEENTER) {
        m_savedBackColor = m_backColor;
        SetBackColor(m_hoverColor);
        requestRepaint();
    } else if (event->type() == CM_MOUSELEAVE) {
        SetBackColor(m_savedBackColor);
        requestRepaint();
    } else if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        watchWindow();
    }
    return QPushButton::event(event);
}

bool TColorButton::eventFilter(QObject *watched, QEvent *event)
{
    // An Enter that no control of the window took (the address box and the
    // list let it pass) reaches the window itself: the active default button
    // presses. The first such button of the window takes it.
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress &&
        isEnterKey(*static_cast<QKeyEvent *>(event)) && pressedByEnter())
        return true;
    return QPushButton::eventFilter(watched, event);
}

void TColorButton::keyPressEvent(QKeyEvent *event)
{
    // Enter goes by ActiveDefault alone, which a focused button always has;
    // QPushButton's own rule (its default and auto-default settings) would
    // leave a focused button deaf to Enter outside a dialog.
    if (isEnterKey(*event)) {
        if (!pressedByEnter())
            event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TColorButton::DrawButton(TCanvas &canvas, const TRect &itemRect, unsigned state)
{
    const bool pressed = state & ODS_SELECTED;
    const bool focused = state & ODS_FOCUS;
    const bool disabled = state & ODS_DISABLED;
    TRect rect = itemRect;

    if (m_activeDefault || focused) {
        canvas.Pen().SetColor(clWindowFrame);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
        InflateRect(rect, -1, -1);
    }

    if (pressed) {
        canvas.Pen().SetColor(clBtnShadow);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetColor(clBtnFace);
        canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
        InflateRect(rect, -1, -1);
        OffsetRect(rect, 1, 1);
    } else {
        DrawFrameControl(canvas, rect, DFC_BUTTON,
                         DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (disabled ? DFCS_INACTIVE : 0));
    }

    const TColor brushColor = canvas.Brush().Color();
    canvas.Brush().SetColor(m_backColor);
    canvas.FillRect(rect);
    canvas.Brush().SetColor(brushColor);

    const int backgroundMode = SetBkMode(canvas, TRANSPARENT);
    canvas.Font().SetColor(m_foreColor);
    const QString caption = text();
    if (disabled) {
        const int x = rect.Left + (rect.width() - canvas.TextWidth(caption)) / 2;
        const int y = rect.Top + (rect.height() - canvas.TextHeight(caption)) / 2;
        DrawState(canvas, caption, 0, x, y, 0, 0, DSS_DISABLED | DST_TEXT);
    } else {
        DrawText(canvas, caption, -1, rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SetBkMode(canvas, backgroundMode);

    if (m_activeDefault && focused) {
        rect = itemRect;
        InflateRect(rect, -FocusMarkInset, -FocusMarkInset);
        canvas.Pen().SetColor(clWindowFrame);
        canvas.Brush().SetColor(clBtnFace);
        DrawFocusRect(canvas, rect);
    }
}

QSize TColorButton::sizeHint() const
{
    return size();
}

void TColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CanvasDrawScope scope(*m_drawCanvas, painter);
    m_drawCanvas->Font().Assign(font());
    const QColor brush = palette().color(backgroundRole());
    m_drawCanvas->Brush().SetColor(rgbColor(brush.red(), brush.green(), brush.blue()));

    unsigned state = 0;
    if (isDown())
        state |= ODS_SELECTED;
    if (!isEnabled())
        state |= ODS_DISABLED;
    if (hasFocus())
        state |= ODS_FOCUS;
    DrawButton(*m_drawCanvas, TRect::fromQRect(rect()), state);
}

void TColorButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        requestRepaint();
}

void TColorButton::requestRepaint()
{
    ++m_repaintRequests;
    update();
}

} // namespace ardvane
