#include "app/listactions.h"

#include "core/base/exceptions.h"
#include "core/http/httpaddress.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>

namespace ardvane {

std::optional<QUrl> BrowsableAddress(const QString &text)
{
    // A text with blanks around it is not taken: what opens is what the
    // item shows, nothing tidied.
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        return std::nullopt;
    const QString scheme = address.scheme();
    if (scheme.compare(u"http", Qt::CaseInsensitive) != 0 &&
        scheme.compare(u"https", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return address;
}

QString AllItemsText(const QAbstractItemModel &model)
{
    const int rows = model.rowCount();
    QString all;
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            all += u'\n';
        all += model.data(model.index(row, 0), Qt::DisplayRole).toString();
    }
    return all;
}

ListActions::ListActions(QAbstractItemView *view, Opener open, Guard guard)
    : QObject(view), m_view(view), m_openAddress(std::move(open)), m_guard(std::move(guard))
{
    const auto command = [this](QAction *action, void (ListActions::*run)()) {
        connect(action, &QAction::triggered, this,
                [this, run] { m_guard([this, run] { (this->*run)(); }); });
    };
    m_copy = new QAction(QString::fromUtf8(kListMenuTexts.copy), this);
    m_copyAll = new QAction(QString::fromUtf8(kListMenuTexts.copyAll), this);
    m_open = new QAction(QString::fromUtf8(kListMenuTexts.openInBrowser), this);
    command(m_copy, &ListActions::copy);
    command(m_copyAll, &ListActions::copyAll);
    command(m_open, &ListActions::openInBrowser);

    // The menu's Copy shows Ctrl+C; the key itself belongs to an action of
    // the list's own, which works while the list has the focus (an item's
    // editor keeps its own Ctrl+C). It stays enabled with no item selected
    // and then copies nothing: the view would otherwise copy its current
    // item, which it marks but does not show as selected.
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    m_copyKey = new QAction(this);
    m_copyKey->setShortcut(QKeySequence::Copy);
    m_copyKey->setShortcutContext(Qt::WidgetShortcut);
    command(m_copyKey, &ListActions::copy);
    view->addAction(m_copyKey);

    m_menu = new QMenu(view);
    m_menu->addAction(m_copy);
    m_menu->addAction(m_copyAll);
    m_menu->addSeparator();
    m_menu->addAction(m_open);
    connect(m_menu, &QMenu::aboutToShow, this, &ListActions::update);

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &ListActions::showMenu);
    view->installEventFilter(this);
}

bool ListActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || event->type() != QEvent::ContextMenu ||
        static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Keyboard)
        return QObject::eventFilter(watched, event);
    // From the keyboard the menu opens under the selected item when it is in
    // sight, else in the middle of the list, rather than where the pointer
    // happens to be.
    const QRect shown = m_view->viewport()->rect();
    const QModelIndex item = selectedItem();
    const QRect row = item.isValid() ? m_view->visualRect(item) : QRect();
    showMenu(shown.intersects(row) ? QPoint(row.left() + row.height(), row.bottom())
                                   : shown.center());
    return true;
}

QModelIndex ListActions::selectedItem() const
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void ListActions::update()
{
    const QModelIndex item = selectedItem();
    m_copy->setEnabled(item.isValid());
    m_copyAll->setEnabled(m_view->model()->rowCount() > 0);
    m_open->setEnabled(item.isValid() &&
                       BrowsableAddress(item.data(Qt::DisplayRole).toString()).has_value());
}

void ListActions::showMenu(const QPoint &viewportPos)
{
    m_menu->popup(m_view->viewport()->mapToGlobal(viewportPos));
}

void ListActions::copy()
{
    const QModelIndex item = selectedItem();
    if (item.isValid())
        QGuiApplication::clipboard()->setText(item.data(Qt::DisplayRole).toString());
}

void ListActions::copyAll()
{
    QGuiApplication::clipboard()->setText(AllItemsText(*m_view->model()));
}

void ListActions::openInBrowser()
{
    const QModelIndex item = selectedItem();
    if (!item.isValid())
        return;
    const QString text = item.data(Qt::DisplayRole).toString();
    const std::optional<QUrl> address = BrowsableAddress(text);
    // Only an address the menu offered to open is ever handed on.
    if (!address)
        return;
    if (!m_openAddress(*address))
        throw Exception("Cannot open \"" + RedactAddress(text.toStdString()) + "\" in the browser");
}

} // namespace ardvane
