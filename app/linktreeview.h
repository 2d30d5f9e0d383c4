#pragma once
// The tree view that shows the link list: top-level items only, lines and
// expand buttons at the root, no sorting, editing in place by a click on the
// selected item, the selection hidden while the view has no focus, and a tool
// tip with the whole text for an item too long to show.

#include <QTreeView>

namespace ardvane {

class LinkTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit LinkTreeView(QWidget *parent = nullptr);

    // Sets the background and text colours, keeping the selection hidden
    // while the view has no focus.
    void setColors(const QColor &background, const QColor &text);
};

} // namespace ardvane
