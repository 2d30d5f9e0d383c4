#include "app/linktreeview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace ardvane {

namespace {

// Characters at which the text of a row would break into a further line. A
// row is one line high, so what follows the first of them is not shown.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Characters at which the style's text layout starts a new line: it breaks
// at line separators, and the delegate shows a line feed as one.
bool startsNewLine(QChar c)
{
    return c == u'\n' || c == QChar::LineSeparator;
}

// Characters of a line that are laid out beyond the first ones that reach
// past the row's right edge, so that the glyphs at the edge are shaped with
// the same neighbours as in the whole line.
constexpr qsizetype kContextCharacters = 8;
// Characters searched past a cut line for the line break that ends it.
constexpr qsizetype kLineBreakSearch = 1 << 16;

// The characters of `line` (no line break in it) that a row `width` pixels
// wide shows: all of them when they fit, else the first ones that reach past
// the width and a few more. Measures prefixes of doubling length, so it
// shapes at most about twice what reaches the edge.
qsizetype shownLength(QStringView line, const QFontMetrics &metrics, int width)
{
    qsizetype length = std::min<qsizetype>(line.size(), 32);
    while (length < line.size() &&
           metrics.horizontalAdvance(line.first(length).toString()) <= width)
        length = std::min(2 * length, line.size());
    if (length == line.size())
        return length;
    length = std::min(line.size(), length + kContextCharacters);
    if (length < line.size() && line[length - 1].isHighSurrogate())
        ++length;
    return length;
}

// What a row shows of an item's text.
struct ShownText
{
    // The lines that the row can show, each cut a little past the row's
    // right edge, line feeds as line separators; the style draws it as it
    // would draw the whole text.
    QString text;
    // True when `text` leaves out part of the item's text.
    bool cut = false;
};

// The part of `text` that a row of `option`'s size shows. The style lays out
// the whole text that it is given, so a row of a 50 KB item would otherwise
// shape 50 KB on every paint; this examines a number of characters bounded
// by the row's size, whatever the text's length.
//
// Lines are kept while they could show, plus two, so that the style still
// sees that more lines follow (it centres a text that fits and ends the last
// line that shows with an ellipsis when more follow). A line wider than the
// row is cut past the edge; one that is still no wider after twice the row's
// width in characters (zero-width characters only) is cut there.
ShownText shownText(QStringView text, const QStyleOptionViewItem &option)
{
    const QFontMetrics &metrics = option.fontMetrics;
    const int width = std::max(0, option.rect.width());
    const int lineHeight = std::max(1, std::min(metrics.height(), metrics.lineSpacing()));
    const int maxLines = std::max(0, option.rect.height()) / lineHeight + 2;
    const qsizetype maxLineLength = 2 * qsizetype(width) + 64;

    ShownText shown;
    qsizetype start = 0;
    for (int line = 0; line < maxLines && start < text.size(); ++line) {
        const QStringView rest = text.sliced(start);
        const QStringView examined = rest.first(std::min(rest.size(), maxLineLength));
        const auto lineEnd = std::find_if(examined.begin(), examined.end(), startsNewLine);
        const QStringView lineText = examined.first(lineEnd - examined.begin());
        const qsizetype length = shownLength(lineText, metrics, width);
        shown.text += lineText.first(length);
        shown.cut = shown.cut || length < lineText.size();

        qsizetype next = lineText.size(); // the line break's place in `rest`
        if (lineEnd == examined.end()) {
            if (examined.size() == rest.size())
                return shown; // the text's last line
            // A line longer than examined: search on for its end.
            shown.cut = true;
            const QStringView further =
                rest.sliced(examined.size())
                    .first(std::min(rest.size() - examined.size(), kLineBreakSearch));
            const auto found = std::find_if(further.begin(), further.end(), startsNewLine);
            if (found == further.end())
                return shown;
            next = examined.size() + (found - further.begin());
        }
        shown.text += QChar::LineSeparator;
        start += next + 1;
    }
    shown.cut = shown.cut || start < text.size();
    return shown;
}

// True when the row shows all of its text: one line that fits the room that
// the style gives the text. `option` is set up for the row's item, with the
// text that the row shows.
bool rowShowsWholeText(const QStyleOptionViewItem &option, const QWidget *view)
{
    if (std::any_of(option.text.begin(), option.text.end(), isLineBreak))
        return false;
    const QStyle *style = view != nullptr ? view->style() : QApplication::style();
    // The style keeps this margin on either side of the text in its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    return option.fontMetrics.horizontalAdvance(option.text) <= textRect.width() - 2 * margin;
}

// Gives the style only the part of an item's text that its row can show,
// and shows the whole text as a tool tip when the row does not show all of
// it: cut at the right edge or at a line break. The editor reads the whole
// text from the model and holds all of it.
class LongTextToolTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A text as it is: the line feeds become line separators in shownText,
    // on the part that shows, instead of on the whole text.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        if (value.userType() == QMetaType::QString)
            return value.toString();
        return QStyledItemDelegate::displayText(value, locale);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem row = option;
        QStyledItemDelegate::initStyleOption(&row, index);
        const ShownText shown = shownText(row.text, row);
        row.text = shown.text;
        if (!shown.cut && rowShowsWholeText(row, view))
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
        return true;
    }

    // The line edit that the factory makes holds 32767 characters by
    // default: it would cut a longer item, and the cut text would be stored
    // when the edit is confirmed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->features & QStyleOptionViewItem::HasDisplay)
            option->text = shownText(option->text, *option).text;
    }
};

// The focus mark of the current row: a dotted rectangle on the row's edge,
// every other pixel, in `color`.
void drawFocusMark(QPainter &painter, const QRect &rect, const QColor &color)
{
    QList<QPoint> dots;
    for (int x = rect.left(); x <= rect.right(); x += 2) {
        dots.append(QPoint(x, rect.top()));
        dots.append(QPoint(x, rect.bottom()));
    }
    for (int y = rect.top() + 2; y < rect.bottom(); y += 2) {
        dots.append(QPoint(rect.left(), y));
        dots.append(QPoint(rect.right(), y));
    }
    painter.save();
    painter.setPen(QPen(color, 0));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPoints(dots.constData(), static_cast<int>(dots.size()));
    painter.restore();
}

} // namespace

LinkTreeView::LinkTreeView(QWidget *parent) : QAbstractItemView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setItemDelegate(new LongTextToolTipDelegate(this));
    // A long item is shown on one line and cut at the right edge; its tool
    // tip shows the rest. Rows span the view, so there is nothing to scroll
    // sideways.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void LinkTreeView::setColors(const QColor &background, const QColor &text)
{
    QPalette p = QApplication::palette(this);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Text, text);
    }
    // Without the focus the selection does not show.
    p.setColor(QPalette::Inactive, QPalette::Highlight, background);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(p);
}

void LinkTreeView::setIndentation(int pixels)
{
    if (pixels == m_indentation)
        return;
    m_indentation = pixels;
    updateEditorGeometries();
    viewport()->update();
}

int LinkTreeView::rowHeight() const
{
    if (m_rowHeight > 0)
        return m_rowHeight;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Every row has the first one's height; an empty list measures a row of
    // plain text.
    int height = option.fontMetrics.height() + 2;
    if (rowCount() > 0 && itemDelegate() != nullptr)
        height = std::max(height, itemDelegate()->sizeHint(option, model()->index(0, 0)).height());
    m_rowHeight = std::max(height, 1);
    return m_rowHeight;
}

int LinkTreeView::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int LinkTreeView::rowCount() const
{
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int LinkTreeView::firstRow() const
{
    return verticalScrollBar()->value();
}

int LinkTreeView::verticalOffset() const
{
    return firstRow() * rowHeight();
}

QRect LinkTreeView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int height = rowHeight();
    return QRect(m_indentation, (index.row() - firstRow()) * height,
                 std::max(0, viewport()->width() - m_indentation), height);
}

QModelIndex LinkTreeView::indexAt(const QPoint &point) const
{
    if (model() == nullptr || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = firstRow() + point.y() / rowHeight();
    if (row >= rowCount())
        return {};
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

void LinkTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int shown = visibleRows();
    int top = firstRow();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    }
    verticalScrollBar()->setValue(top);
}

QModelIndex LinkTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= visibleRows();
        break;
    case MovePageDown:
        row += visibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void LinkTreeView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (selectionModel() == nullptr)
        return;
    const QRect r = rect.normalized();
    const int count = rowCount();
    const int height = rowHeight();
    const int top = firstRow() + std::max(0, r.top()) / height;
    const int bottom = std::min(count - 1, firstRow() + std::max(0, r.bottom()) / height);
    QItemSelection selection;
    if (top <= bottom && r.bottom() >= 0)
        selection.select(model()->index(top, 0, rootIndex()),
                         model()->index(bottom, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion LinkTreeView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int height = rowHeight();
    const int first = firstRow();
    const int last = first + viewport()->height() / height + 1;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        region +=
            QRect(0, (top - first) * height, viewport()->width(), (bottom - top + 1) * height);
    }
    return region;
}

void LinkTreeView::paintEvent(QPaintEvent *event)
{
    const int count = rowCount();
    if (count == 0)
        return;
    QPainter painter(viewport());
    const int height = rowHeight();
    const QRect area = event->rect();
    const int first = firstRow() + std::max(0, area.top()) / height;
    const int last = std::min(count - 1, firstRow() + std::max(0, area.bottom()) / height);
    if (first > last)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = baseState & ~QStyle::State_HasFocus;
        const bool selected = selectionModel() != nullptr && selectionModel()->isSelected(index);
        if (selected)
            option.state |= QStyle::State_Selected;
        if (state() == EditingState && index == current)
            continue; // the editor covers it
        itemDelegate()->paint(&painter, option, index);
        // The style's own focus frame is a shade of the highlight, which
        // does not show on this list's colours; the mark is drawn in the
        // colour of the row's text instead, which always does.
        if (focused && index == current) {
            const QPalette::ColorGroup group =
                option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
            drawFocusMark(
                painter, option.rect,
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        }
    }
    drawRootLines(painter, first, last);
}

// The lines at the root: a dotted line down the middle of the indent that
// joins the items, from the first item's middle to the last one's, and a
// dotted stub from it to each item.
void LinkTreeView::drawRootLines(QPainter &painter, int first, int last) const
{
    if (m_indentation < 4)
        return;
    const int height = rowHeight();
    const int x = m_indentation / 2;
    const int top = (first - firstRow()) * height;
    const int lastMiddle = (last - firstRow()) * height + height / 2;
    const int lineTop = first == 0 ? top + height / 2 : top;
    const int lineBottom = last == rowCount() - 1 ? lastMiddle : lastMiddle + height;

    // Dots on every other pixel of the whole list, so that they stay in
    // step however the view was scrolled when each part was painted.
    const int offset = verticalOffset();
    QList<QPoint> dots;
    for (int y = lineTop; y <= lineBottom; ++y)
        if ((y + offset) % 2 == 0)
            dots.append(QPoint(x, y));
    for (int row = first; row <= last; ++row) {
        const int y = (row - firstRow()) * height + height / 2;
        for (int dotX = x + 2; dotX < m_indentation - 1; dotX += 2)
            dots.append(QPoint(dotX, y));
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 0));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPoints(dots.constData(), static_cast<int>(dots.size()));
}

void LinkTreeView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

void LinkTreeView::scrollContentsBy(int dx, int dy)
{
    // The scroll bar counts rows; the viewport moves in pixels, the open
    // editor with it.
    QAbstractItemView::scrollContentsBy(dx, dy * rowHeight());
}

void LinkTreeView::updateGeometries()
{
    const int shown = visibleRows();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    bar->setRange(0, std::max(0, rowCount() - shown));
    QAbstractItemView::updateGeometries();
}

void LinkTreeView::reset()
{
    m_rowHeight = 0;
    QAbstractItemView::reset();
}

void LinkTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    if (start == 0)
        m_rowHeight = 0; // the first row sets the height
    updateGeometries();
    // Rows added below the view change only the scroll bar.
    if (start <= firstRow() + visibleRows())
        viewport()->update();
}

} // namespace ardvane
