#pragma once
// The main window's form description: layout, captions, colours and the
// settings of its components, as data in one place. TForm1 applies it in the
// order given here.

#include "qt/draw/color.h"

#include <array>
#include <string>
#include <vector>

namespace ardvane {

enum class ControlKind { Label, TreeView, Edit, ColorButton };

struct ControlDescription
{
    // The control's name, which is also the TForm1 member that holds it.
    const char *name = "";
    ControlKind kind = ControlKind::Label;
    // Place and size in the client area at the designed text height.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Background (or a colour button's BackColor); clNone where the control
    // shows its parent's background.
    TColor color = clNone;
    // The font colour (a colour button's ForeColor).
    TColor fontColor = clWindowText;
    // True when the control carries its own font; false when it takes the
    // window's font.
    bool ownFont = true;
    const char *text = "";
    // Position in the tab order, or -1 for a control that never takes focus.
    int tabOrder = -1;
};

// The controls, in the description's order: the order in which they are
// made, and so the order in which they stack where they overlap.
struct FormControls
{
    ControlDescription Label1;
    ControlDescription Label2;
    ControlDescription Label3;
    ControlDescription Label4;
    ControlDescription TreeView1;
    ControlDescription Edit1;
    ControlDescription ColorButton1;
    ControlDescription ColorButton2;
    ControlDescription ColorButton3;
};

// HTMLKeyParser1.
struct ParserDescription
{
    // The scratch file's name within the user's cache folder.
    const char *fileName;
    // The rule lines, five to a rule.
    std::vector<std::string> lines;
};

// ThreadRunner1.
struct ThreadRunnerDescription
{
    bool exclusive;
    bool runOnCreate;
    bool freeOnTerminate;
};

struct FormDescription
{
    const char *caption;
    // Outer place and size, frame and caption bar included.
    int left;
    int top;
    int width;
    int height;
    TColor color;
    TColor fontColor;
    // The designed font height in pixels and the text height it measures:
    // the layout holds for a display where the window font measures
    // `textHeight` pixels.
    int fontPixelHeight;
    int textHeight;
    FormControls controls;
    // The colour buttons' hover colour, the same for all three.
    TColor buttonHoverColor;
    // The link list's heading item, which FormCreate puts in.
    const char *listHeading;
    ParserDescription parser;
    ThreadRunnerDescription threadRunner;
};

// The description of Form1.
const FormDescription &Form1Description();

// The controls of `description` in its order.
std::array<const ControlDescription *, 9> ControlsInOrder(const FormDescription &description);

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
