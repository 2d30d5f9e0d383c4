#include "app/formdescription.h"

#include "core/parser/linkrule.h"

#include <algorithm>
#include <cstring>

namespace ardvane {

const FormDescription &Form1Description()
{
    static const FormDescription description = {
        "Ardvane by Morlet",
        133,
        168,
        693,
        462,
        clBlack,
        clWindowText,
        11,
        13,
        {
            // name, kind, left, top, width, height, color, font color, own font, text, tab
            {"Label1", ControlKind::Label, 8, 16, 28, 13, clNone, clLime, true, "URL :", -1},
            {"Label2", ControlKind::Label, 8, 408, 64, 13, clNone, clLime, true,
             "Toplam Link :", -1},
            {"Label3", ControlKind::Label, 80, 408, 3, 13, clNone, clLime, true, "", -1},
            {"Label4", ControlKind::Label, 168, 408, 353, 13, clNone, clAqua, true,
             "Ardvane: every link of a page, one click away", -1},
            {"TreeView1", ControlKind::TreeView, 8, 48, 673, 353, clWindowText, clLime, true, "",
             0},
            {"Edit1", ControlKind::Edit, 48, 16, 353, 21, clNone, clLime, true, "http://", 1},
            {"ColorButton1", ControlKind::ColorButton, 416, 16, 265, 25, clBtnText, clLime, true,
             "Hey Evlat Baba Yorgun Hadi Tara Bakalim =)", 2},
            {"ColorButton2", ControlKind::ColorButton, 528, 408, 73, 17, clBtnText, clLime, false,
             "Kaydet", 3},
            {"ColorButton3", ControlKind::ColorButton, 600, 408, 73, 17, clBtnText, clLime, false,
             "Temizle", 4},
        },
        clCaptionText,
        "tmp.html",
        {kLinkRule.begin(), kLinkRule.end()},
        true,
        true,
        true,
    };
    return description;
}

std::vector<LabelFollower> LabelFollowers(const FormDescription &description)
{
    std::vector<LabelFollower> pairs;
    for (const ControlDescription &label : description.controls) {
        if (label.kind != ControlKind::Label || std::strlen(label.text) == 0)
            continue;
        const ControlDescription *nearest = nullptr;
        for (const ControlDescription &other : description.controls)
            if (other.top == label.top && other.left > label.left &&
                (nearest == nullptr || other.left < nearest->left))
                nearest = &other;
        if (nearest != nullptr)
            pairs.push_back({&label, nearest, nearest->left - (label.left + label.width)});
    }
    std::sort(pairs.begin(), pairs.end(), [](const LabelFollower &a, const LabelFollower &b) {
        return a.label->top != b.label->top ? a.label->top < b.label->top
                                            : a.label->left < b.label->left;
    });
    return pairs;
}

} // namespace ardvane
