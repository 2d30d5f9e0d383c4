// The colour value: byte order of RGB values, the named values, and system
// colours looked up in the palette at each resolve.

#include "qt/draw/color.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace ardvane {
namespace {

// Checks colour values as plain numbers first, then what they resolve to, with a given palette and
// with the application's. An RGB value holds blue, green and red from the high byte down, so
// clAqua, green plus blue, is 0xFFFF00. A system colour has 0xFF in its top byte and an index in
// its low byte, and gets its real colour only when resolved. The palette tests therefore change
// the palette and compare the result, and the last one must put the application's palette back.
TEST(ColorTest, NamedValuesKeepRedInTheLowByte)
{
    struct Row
    {
        const char *name;
        TColor value;
        TColor expected;
    };
    const Row rows[] = {
        {"clBlack", clBlack, 0x000000},
        {"clLime", clLime, 0x00FF00},
        {"clAqua", clAqua, 0xFFFF00},
        {"clRed", clRed, 0x0000FF},
        {"clNone", clNone, 0x1FFFFFFF},
        {"clWindowFrame", clWindowFrame, 0xFF000006},
        {"clWindowText", clWindowText, 0xFF000008},
        {"clCaptionText", clCaptionText, 0xFF000009},
        {"clBtnFace", clBtnFace, 0xFF00000F},
        {"clBtnShadow", clBtnShadow, 0xFF000010},
        {"clBtnText", clBtnText, 0xFF000012},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

TEST(ColorTest, RgbValuesResolveByteForByte)
{
    const QPalette palette;
    // Three different bytes, so swapping any two channels would fail.
    EXPECT_EQ(resolveColor(rgbColor(0x12, 0x34, 0x56), palette), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(resolveColor(clAqua, palette), QColor(0, 255, 255));
    EXPECT_EQ(resolveColor(clLime, palette), QColor(0, 255, 0));
    // clNone is not a system colour: its low three bytes are white.
    EXPECT_EQ(resolveColor(clNone, palette), QColor(255, 255, 255));
}

TEST(ColorTest, SystemColoursComeFromTheirPaletteRole)
{
    // Every role gets a colour of its own, so a wrong table entry shows.
    QPalette palette;
    // The first role gets (10, 245, 5), the second (23, 232, 11). Seventeen roles end at shade
    // 218, still within a byte; a twentieth would reach 257 and give an invalid colour.
    int shade = 10;
    const QPalette::ColorRole roles[] = {QPalette::WindowText, QPalette::Button,
                                         QPalette::Light,      QPalette::Midlight,
                                         QPalette::Dark,       QPalette::Mid,
                                         QPalette::Text,       QPalette::BrightText,
                                         QPalette::ButtonText, QPalette::Base,
                                         QPalette::Window,     QPalette::Shadow,
                                         QPalette::Highlight,  QPalette::HighlightedText,
                                         QPalette::Link,       QPalette::ToolTipBase,
                                         QPalette::ToolTipText};
    for (QPalette::ColorRole role : roles) {
        // Without a colour group this sets the role in all groups, so reading the Active group
        // below gives the same colour back.
        palette.setColor(role, QColor(shade, 255 - shade, shade / 2));
        shade += 13;
    }

    struct Row
    {
        const char *name;
        TColor value;
        QPalette::ColorRole role;
    };
    // Two values may share a role, as clWindowFrame and clWindowText do. clBtnShadow is the Dark
    // role; the Shadow role belongs to cl3DDkShadow.
    const Row rows[] = {
        {"clBtnFace", clBtnFace, QPalette::Button},
        {"clBtnText", clBtnText, QPalette::ButtonText},
        {"clBtnShadow", clBtnShadow, QPalette::Dark},
        {"clBtnHighlight", clBtnHighlight, QPalette::Light},
        {"cl3DLight", cl3DLight, QPalette::Midlight},
        {"cl3DDkShadow", cl3DDkShadow, QPalette::Shadow},
        {"clWindowFrame", clWindowFrame, QPalette::WindowText},
        {"clWindowText", clWindowText, QPalette::WindowText},
        {"clCaptionText", clCaptionText, QPalette::HighlightedText},
        {"clWindow", clWindow, QPalette::Base},
        {"clHighlight", clHighlight, QPalette::Highlight},
    };
    for (const Row &row : rows)
        EXPECT_EQ(resolveColor(row.value, palette), palette.color(QPalette::Active, row.role))
            << row.name;

    // An index without a system colour resolves to black.
    EXPECT_EQ(resolveColor(clSystemColor | 25, palette), QColor(Qt::black));
    // Black cannot have come from a role set above, since their green parts go no lower than 37.
    EXPECT_EQ(resolveColor(clSystemColor | 0xEE, palette), QColor(Qt::black));
}

TEST(ColorTest, SystemColoursFollowTheApplicationPaletteAtEachResolve)
{
    // The palette is shared by the whole process, so it is kept here and restored at the end. The
    // checks are EXPECT, not ASSERT, so a failure still reaches the restoring line.
    const QPalette saved = QGuiApplication::palette();
    QPalette first = saved;
    first.setColor(QPalette::Button, QColor(1, 2, 3));
    QGuiApplication::setPalette(first);
    EXPECT_EQ(resolveColor(clBtnFace), QColor(1, 2, 3));

    QPalette second = saved;
    second.setColor(QPalette::Button, QColor(4, 5, 6));
    QGuiApplication::setPalette(second);
    EXPECT_EQ(resolveColor(clBtnFace), QColor(4, 5, 6));
    QGuiApplication::setPalette(saved);
}

} // namespace
} // namespace ardvane
