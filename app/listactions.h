#pragma once
// The link list's commands beyond those of the window's buttons: a context
// menu with Copy, Copy all and Open in browser, and Ctrl+C on the focused
// list, which copies as the menu's Copy does.
//
// They are installed from outside the view (its custom context menu signal
// and an action with a widget shortcut), so that the view's painting and the
// model's storage stay theirs; the items are read through the model's
// DisplayRole only.

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QEvent;
class QMenu;
class QPoint;

namespace ardvane {

// The menu's texts, in the language of the window's own commands ("Kaydet",
// "Temizle").
struct ListMenuTexts
{
    const char *copy;
    const char *copyAll;
    const char *openInBrowser;
};
inline constexpr ListMenuTexts kListMenuTexts = {
    .copy = "Kopyala",
    .copyAll = "Tümünü kopyala",
    .openInBrowser = "Tarayıcıda aç",
};

// The address that `text` names when it is an absolute http or https
// address with a host (scheme letters in any case), taken strictly as
// written: no blanks around it, nothing guessed. Anything else (a relative
// target, another scheme such as javascript:, mailto: or file:, an empty
// text) gives none.
std::optional<QUrl> BrowsableAddress(const QString &text);

// Every item of `model`'s first column at the top level, in order, each as
// its DisplayRole text, joined by line feeds (the line end of the desktop's
// clipboard here), with none after the last. An item that holds line breaks
// keeps them. Empty for an empty list.
QString AllItemsText(const QAbstractItemModel &model);

class ListActions : public QObject
{
    Q_OBJECT

public:
    // Opens an address in the desktop's browser; false when nothing could
    // be started.
    using Opener = std::function<bool(const QUrl &address)>;
    // Runs a command and shows what it lets through (the window's guard).
    using Guard = std::function<void(const std::function<void()> &command)>;

    // Installs the menu and the Ctrl+C action on `view`, which must have its
    // model and keep it; owned by the view. Ctrl+C copies the selected item,
    // and nothing when none is selected. The commands run through
    // `guard`; an address that `open` cannot open fails with Exception
    // "Cannot open "A" in the browser" (A without its password, see
    // RedactAddress).
    ListActions(QAbstractItemView *view, Opener open, Guard guard);

    // The menu's commands. Each time the menu opens, Copy and Open in
    // browser are enabled when an item is selected (Open only for a
    // browsable address), Copy all when the list holds an item.
    QAction *copyAction() const { return m_copy; }
    QAction *copyAllAction() const { return m_copyAll; }
    QAction *openAction() const { return m_open; }
    // The context menu: at the pointer for a right click, under the selected
    // item for the menu key.
    QMenu *menu() const { return m_menu; }

protected:
    // Opens the menu for the list's menu key (Shift+F10, Menu).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selected item, or an invalid index when none is.
    QModelIndex selectedItem() const;
    // Brings the menu's enabled states up to date.
    void update();
    // Opens the menu at `viewportPos`, a point of the list's viewport.
    void showMenu(const QPoint &viewportPos);
    void copy();
    void copyAll();
    void openInBrowser();

    QAbstractItemView *m_view;
    Opener m_openAddress;
    Guard m_guard;
    QAction *m_copy = nullptr;
    QAction *m_copyAll = nullptr;
    QAction *m_open = nullptr;
    // Ctrl+C on the list.
    QAction *m_copyKey = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace ardvane
