#include "qt/draw/color.h"

#include <QGuiApplication>

#include <array>

namespace ardvane {

namespace {

using G = QPalette::ColorGroup;
using R = QPalette::ColorRole;

// Where a system colour comes from in a palette.
struct SystemColorSource
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The system colour table: index -> palette entry. Chosen so that the
// colours of a classic three-dimensional button come out of the palette's
// own bevel roles (Light, Midlight, Dark, Shadow) and text on a window or a
// button keeps its palette contrast.
constexpr std::array<SystemColorSource, 31> systemColors = {{
    {G::Active, R::Button},            // 0 clScrollBar
    {G::Active, R::Window},            // 1 clBackground (desktop)
    {G::Active, R::Highlight},         // 2 clActiveCaption
    {G::Inactive, R::Mid},             // 3 clInactiveCaption
    {G::Active, R::Window},            // 4 clMenu
    {G::Active, R::Base},              // 5 clWindow
    {G::Active, R::WindowText},        // 6 clWindowFrame
    {G::Active, R::WindowText},        // 7 clMenuText
    {G::Active, R::WindowText},        // 8 clWindowText
    {G::Active, R::HighlightedText},   // 9 clCaptionText
    {G::Active, R::Window},            // 10 clActiveBorder
    {G::Inactive, R::Window},          // 11 clInactiveBorder
    {G::Active, R::Mid},               // 12 clAppWorkSpace
    {G::Active, R::Highlight},         // 13 clHighlight
    {G::Active, R::HighlightedText},   // 14 clHighlightText
    {G::Active, R::Button},            // 15 clBtnFace
    {G::Active, R::Dark},              // 16 clBtnShadow
    {G::Disabled, R::Text},            // 17 clGrayText
    {G::Active, R::ButtonText},        // 18 clBtnText
    {G::Inactive, R::HighlightedText}, // 19 clInactiveCaptionText
    {G::Active, R::Light},             // 20 clBtnHighlight
    {G::Active, R::Shadow},            // 21 cl3DDkShadow
    {G::Active, R::Midlight},          // 22 cl3DLight
    {G::Active, R::ToolTipText},       // 23 clInfoText
    {G::Active, R::ToolTipBase},       // 24 clInfoBk
    {G::Active, R::NoRole},            // 25 has no system colour
    {G::Active, R::Link},              // 26 clHotLight
    {G::Active, R::Highlight},         // 27 clGradientActiveCaption
    {G::Inactive, R::Mid},             // 28 clGradientInactiveCaption
    {G::Active, R::Highlight},         // 29 clMenuHighlight
    {G::Active, R::Window},            // 30 clMenuBar
}};

// The palette entry that stands for a system colour index; false for an
// index that has no entry.
bool systemColorSource(int index, SystemColorSource *source)
{
    if (index < 0 || index >= int(systemColors.size()) ||
        systemColors[std::size_t(index)].role == R::NoRole)
        return false;
    *source = systemColors[std::size_t(index)];
    return true;
}

} // namespace

QColor resolveColor(TColor color, const QPalette &palette)
{
    if (isSystemColor(color)) {
        SystemColorSource source;
        if (!systemColorSource(int(color & 0xFF), &source))
            return QColor(Qt::black);
        // System colours are solid; a translucent palette entry would let
        // whatever lies below a button face show through it.
        QColor resolved = palette.color(source.group, source.role);
        resolved.setAlpha(255);
        return resolved;
    }
    return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

QColor resolveColor(TColor color)
{
    return resolveColor(color, QGuiApplication::palette());
}

} // namespace ardvane
