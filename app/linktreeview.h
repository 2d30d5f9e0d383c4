#pragma once
// The view that shows the link list: top-level items only, in rows of one
// height, with the tree's indent and its dotted lines at the root, no
// sorting, editing in place by a click on the selected item, the selection
// hidden while the view has no focus, a dotted focus mark in the text's colour
// on the current row, and a tool tip with the whole text for an item that its
// row does not show whole (too long, or cut at a line break).
//
// It is an item view of its own rather than a QTreeView because the list
// grows to millions of rows while it is shown: a QTreeView lays out every row
// again after each insertion at the root, so a batch of links added to a
// list of a million costs the window a pause of a tenth of a second, and a
// scan's batches add up to seconds. Here a row's place follows from its
// number (row times the row height), so adding rows costs nothing beyond
// the rows painted, whatever the length of the list. The vertical scroll bar
// counts rows.
//
// Likewise a row costs the same whatever its item's length: only the part of
// the text that the row can show is laid out (a link of 50 KB would
// otherwise be shaped whole on every paint), drawn as the whole text would
// be; the tool tip and the editor get the whole text.

#include <QAbstractItemView>

namespace ardvane {

class LinkTreeView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit LinkTreeView(QWidget *parent = nullptr);

    // Sets the background and text colours, keeping the selection hidden
    // while the view has no focus.
    void setColors(const QColor &background, const QColor &text);

    // The room left of each item's text, where the root's lines are drawn.
    int indentation() const { return m_indentation; }
    void setIndentation(int pixels);

    // The height of every row, from the item delegate and the font.
    int rowHeight() const;
    // Rows that fit wholly in the view.
    int visibleRows() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    // The first row shown at the top.
    int firstRow() const;
    void drawRootLines(QPainter &painter, int first, int last) const;

    int m_indentation = 19;
    // 0 until measured; measured again when the font or the style changes.
    mutable int m_rowHeight = 0;
};

} // namespace ardvane
