/*
 * Holds a window's layout and settings as one constant object, and works out from such an object
 * which control follows each captioned label on its line. The functions that read a description
 * take it as an argument, so they work for any other one as well. They hand out pointers into it
 * instead of copies: the flat control list is made first, and the label pairs are picked from that
 * list. Whoever keeps such a pointer must keep the description alive and in place.
 */
#include "app/formdescription.h"

#include "core/parser/linkrule.h"

#include <algorithm>
#include <cstring>

namespace ardvane {

// Built on the first call and kept until the program ends, so the reference and pointers taken
// from it stay valid between calls. If two threads make the first call together, one builds the
// object while the other waits.
const FormDescription &Form1Description()
{
    // Designated initialisers must follow the order in which the header declares the members, or
    // the code does not compile. A control's field left out takes the header's default: the labels
    // name no tabOrder and get -1, and Label3 gets an empty text, which LabelFollowers tests for.
    static const FormDescription description = {
        .caption = "Ardvane by Morlet",
        .left = 133,
        .top = 168,
        .width = 693,
        .height = 462,
        .color = clBlack,
        .fontColor = clWindowText,
        .fontPixelHeight = 11,
        .textHeight = 13,
        .controls =
            {
                .Label1 = {.name = "Label1",
                           .kind = ControlKind::Label,
                           .left = 8,
                           .top = 16,
                           .width = 28,
                           .height = 13,
                           .fontColor = clLime,
                           .text = "URL :"},
                .Label2 = {.name = "Label2",
                           .kind = ControlKind::Label,
                           .left = 8,
                           .top = 408,
                           .width = 64,
                           .height = 13,
                           .fontColor = clLime,
                           .text = "Toplam Link :"},
                // The count, which FormCreate and every found link set.
                .Label3 = {.name = "Label3",
                           .kind = ControlKind::Label,
                           .left = 80,
                           .top = 408,
                           .width = 3,
                           .height = 13,
                           .fontColor = clLime},
                .Label4 = {.name = "Label4",
                           .kind = ControlKind::Label,
                           .left = 168,
                           .top = 408,
                           .width = 353,
                           .height = 13,
                           .fontColor = clAqua,
                           .text = "Ardvane: every link of a page, one click away"},
                .TreeView1 = {.name = "TreeView1",
                              .kind = ControlKind::TreeView,
                              .left = 8,
                              .top = 48,
                              .width = 673,
                              .height = 353,
                              .color = clWindowText,
                              .fontColor = clLime,
                              .tabOrder = 0},
                // The box's clNone background shows the window's black.
                .Edit1 = {.name = "Edit1",
                          .kind = ControlKind::Edit,
                          .left = 48,
                          .top = 16,
                          .width = 353,
                          .height = 21,
                          .fontColor = clLime,
                          .text = "http://",
                          .tabOrder = 1},
                .ColorButton1 = {.name = "ColorButton1",
                                 .kind = ControlKind::ColorButton,
                                 .left = 416,
                                 .top = 16,
                                 .width = 265,
                                 .height = 25,
                                 .color = clBtnText,
                                 .fontColor = clLime,
                                 .text = "Hey Evlat Baba Yorgun Hadi Tara Bakalim =)",
                                 .tabOrder = 2},
                // Ends at 601: its last column lies under ColorButton3.
                .ColorButton2 = {.name = "ColorButton2",
                                 .kind = ControlKind::ColorButton,
                                 .left = 528,
                                 .top = 408,
                                 .width = 73,
                                 .height = 17,
                                 .color = clBtnText,
                                 .fontColor = clLime,
                                 .ownFont = false,
                                 .text = "Kaydet",
                                 .tabOrder = 3},
                .ColorButton3 = {.name = "ColorButton3",
                                 .kind = ControlKind::ColorButton,
                                 .left = 600,
                                 .top = 408,
                                 .width = 73,
                                 .height = 17,
                                 .color = clBtnText,
                                 .fontColor = clLime,
                                 .ownFont = false,
                                 .text = "Temizle",
                                 .tabOrder = 4},
            },
        .buttonHoverColor = clCaptionText,
        .listHeading = "Sitede Bulunan Linkler",
        .parser = {.fileName = "tmp.html", .lines = {kLinkRule.begin(), kLinkRule.end()}},
        .threadRunner = {.exclusive = true, .runOnCreate = true, .freeOnTerminate = true},
    };
    return description;
}

// The order is spelled out by hand, since a struct's members cannot be looped over. A control
// added to FormControls needs an entry here and a larger array size. Too many entries do not
// compile, but too few leave null pointers at the end, which LabelFollowers would dereference.
std::array<const ControlDescription *, 9> ControlsInOrder(const FormDescription &description)
{
    const FormControls &c = description.controls;
    return {&c.Label1, &c.Label2,       &c.Label3,       &c.Label4,      &c.TreeView1,
            &c.Edit1,  &c.ColorButton1, &c.ColorButton2, &c.ColorButton3};
}

std::vector<LabelFollower> LabelFollowers(const FormDescription &description)
{
    std::vector<LabelFollower> pairs;
    const auto controls = ControlsInOrder(description);
    // A label with an empty text starts no pair, but it can still be the follower in one, because
    // the inner loop looks at position alone: Label2 is paired with Label3.
    for (const ControlDescription *label : controls) {
        if (label->kind != ControlKind::Label || std::strlen(label->text) == 0)
            continue;
        const ControlDescription *nearest = nullptr;
        // The strict test on left keeps a label from finding itself. Tops must be equal, so a
        // control one pixel lower counts as being on another line. For Label1 at top 16, both
        // Edit1 (left 48) and ColorButton1 (left 416) qualify, and Edit1 wins as the nearer.
        for (const ControlDescription *other : controls)
            if (other->top == label->top && other->left > label->left &&
                (nearest == nullptr || other->left < nearest->left))
                nearest = other;
        // Label1 ends at 8 + 28 = 36, so its gap to Edit1 is 48 - 36 = 12; Label4 ends at 521, 7
        // short of ColorButton2. The last control on a line gets no pair, and a follower that
        // overlaps its label would give a negative gap.
        if (nearest != nullptr)
            pairs.push_back({label, nearest, nearest->left - (label->left + label->width)});
    }
    // The description's order is the stacking order, which need not run down and across the
    // window, so the pairs are sorted by the label's place.
    std::sort(pairs.begin(), pairs.end(), [](const LabelFollower &a, const LabelFollower &b) {
        return a.label->top != b.label->top ? a.label->top < b.label->top
                                            : a.label->left < b.label->left;
    });
    return pairs;
}

} // namespace ardvane
