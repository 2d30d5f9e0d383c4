#pragma once
// The main window's form description: layout, captions, colours and the
// settings of its components, as data in one place. TForm1 applies it in the
// order given here.

#include "qt/draw/color.h"

#include <string>
#include <vector>

namespace ardvane {

enum class ControlKind { Label, TreeView, Edit, ColorButton };

struct ControlDescription
{
    const char *name;
    ControlKind kind;
    // Place and size in the client area at the designed text height.
    int left, top, width, height;
    // Background (or a colour button's BackColor); clNone where the control
    // shows its parent's background.
    TColor color;
    // The font colour (a colour button's ForeColor).
    TColor fontColor;
    // True when the control carries its own font; false when it takes the
    // window's font.
    bool ownFont;
    const char *text;
    // Position in the tab order, or -1 for a control that never takes focus.
    int tabOrder;
};

struct FormDescription
{
    const char *caption;
    // Outer place and size, frame and caption bar included.
    int left, top, width, height;
    TColor color;
    TColor fontColor;
    // The designed font height in pixels and the text height it measures:
    // the layout holds for a display where the window font measures
    // `textHeight` pixels.
    int fontPixelHeight;
    int textHeight;
    std::vector<ControlDescription> controls;

    // The colour button's two further colours, the same for all three.
    TColor buttonHoverColor;

    // HTMLKeyParser1: the scratch file's name within the user's cache folder,
    // and the rule lines, five to a rule.
    const char *parserFileName;
    std::vector<std::string> parserLines;

    // ThreadRunner1.
    bool exclusive, runOnCreate, freeOnTerminate;
};

// The description of Form1.
const FormDescription &Form1Description();

// A label with a designed text and the control that stands next after it on
// the same line, with the designed room between the two.
struct LabelFollower
{
    const ControlDescription *label;
    const ControlDescription *follower;
    // Pixels at the designed text height from the label's right edge (the end
    // of its text in the designed font) to the follower's left edge.
    int gap;
};

// Every label of `description` that holds a text and has a control after it
// on its line (the same top, further right), paired with the nearest such
// control; ordered by line and then from left to right, so that a follower
// that is itself a label comes before the control that follows it. A label
// whose text is set at run time has no designed text width and is left out.
std::vector<LabelFollower> LabelFollowers(const FormDescription &description);

} // namespace ardvane
