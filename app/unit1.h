#pragma once
// The main window: the address box, the scan button, the link list with its
// counter, the Save and Clear buttons, and the components without a visible
// shape (the save dialog, the HTML key parser and the thread component that
// runs the scan worker). Built from its form description (formdescription.h).

#include "core/base/stringlist.h"
#include "core/parser/htmlkeyparser.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QUrl;

namespace ardvane {

struct ControlDescription;
struct FormDescription;
class LinkHandOver;
struct LinkChunk;
class LinkListModel;
class ListActions;
class LinkTreeView;
struct ScanOutcome;
class TColorButton;
class TThreadRunner;

// What the environment supplies to the window; tests replace the parts that
// would need a person or the user's real folders.
struct FormOptions
{
    // The window font; by default the desktop's sans-serif at the designed
    // 8 points. The layout is scaled by its measured text height.
    std::optional<QFont> font;
    // Asks for the file to save to, offering `offered`; an empty result
    // means cancelled. By default the save-file dialog.
    std::function<QString(const QString &offered)> chooseSaveFile;
    // Shows a failure's text and returns when it has been seen. By default
    // the application's error box (ShowErrorBox, titled "Ardvane").
    std::function<void(const QString &text)> errorBox;
    // Shows what the window says that is no failure (a scan that was
    // redirected) and returns when it has been seen. By default the
    // application's information box (ShowInformationBox, titled "Ardvane").
    std::function<void(const QString &text)> informationBox;
    // Opens an address in the desktop's browser, for the list's Open in
    // browser; false when nothing could be started. By default the desktop's
    // handler for the address (QDesktopServices::openUrl).
    std::function<bool(const QUrl &address)> openInBrowser;
    // The folder that holds the scratch file; by default the user's cache
    // folder for this program.
    QString scratchFolder;
    // The longest wait for data while a page is read, in milliseconds.
    int fetchWaitMs = 90000;
};

// What the window says when a scan's reply was a redirect (a 3xx status with
// a Location that is not empty): "“A” moved to “B”.", A the address scanned
// and B the Location as sent, each without its password (RedactAddress).
// None for any other reply.
std::optional<QString> RedirectSentence(const ScanOutcome &outcome);

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Builds the window from its form description, one part after the other
    // (the set-up steps below), then runs FormCreate. Lets through a failure
    // of the parser's first analysis (an unreadable scratch file).
    explicit TForm1(FormOptions options = {}, QWidget *parent = nullptr);
    // Releases the thread component first, which waits for a running scan;
    // links that scan reports after the window began closing are dropped.
    ~TForm1() override;

    // The parts of the window, named as in the form description.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    LinkTreeView *TreeView1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    TColorButton *ColorButton1 = nullptr;
    TColorButton *ColorButton2 = nullptr;
    TColorButton *ColorButton3 = nullptr;
    THTMLKeyParser HTMLKeyParser1;
    TThreadRunner *ThreadRunner1 = nullptr;

    // Links added since start; never lowered, not even by Clear.
    std::int32_t LinkCount = 0;

    // The list's items.
    LinkListModel *links() const { return m_links; }
    // The list's context menu and its Ctrl+C (Copy, Copy all, Open in browser).
    ListActions *listActions() const { return m_listActions; }
    // The full path of the scratch file.
    std::string scratchFile() const;
    // The ratio by which the designed layout was scaled.
    double layoutScale() const { return m_scale; }

    // Event handlers, bound as the form description says.
    void FormCreate(QObject *Sender);
    void ColorButton1Click(QObject *Sender);
    void ColorButton2Click(QObject *Sender);
    void ColorButton3Click(QObject *Sender);
    // Runs on the scan worker's thread: hands `Results` to the list.
    void HTMLKeyParser1KeyFound(THTMLKeyParser *Sender, const std::string &Key,
                                std::string_view Results, std::string_view OriginalLine);
    // The scan worker's body, on the worker thread: reads the address box,
    // runs the scan (RunScan) with the parser's rule lines, its scratch file
    // and the fetch wait, hands the last links to the list, and shows a failed
    // fetch in the error box, and a redirect that left the list without a
    // new link in the information box. Lets the scan's failures through to
    // the thread component's failure box.
    void ThreadRunner1Execute(QObject *Sender, void *Params);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The set-up, in the order of the form description.
    void buildClientArea(const FormDescription &d);
    void createControls(const FormDescription &d);
    void applyTabOrder();
    void createComponents(const FormDescription &d);
    void connectHandlers();
    // Beyond the form description: the list's context menu and Ctrl+C.
    void addListCommands();
    // Parts of createControls: each makes one kind of control on the client
    // area and places it (place).
    QLabel *addLabel(const ControlDescription &c);
    LinkTreeView *addTreeView(const ControlDescription &c);
    QLineEdit *addEdit(const ControlDescription &c, const FormDescription &d);
    TColorButton *addColorButton(const ControlDescription &c, const FormDescription &d);
    void place(QWidget *widget, const ControlDescription &c);
    int keepRoomAfterLabels(const FormDescription &d);
    QWidget *placed(const ControlDescription *c) const;
    // A designed length at the window font's measured height.
    int scaled(int designed) const;
    // Connects the click of `button` to `handler`, run through the guard.
    void connectClick(TColorButton *button, void (TForm1::*handler)(QObject *Sender));

    // The one guard: runs a user-interface handler or slot; a failure it lets
    // through, of whatever kind, is shown in the error box (showError) and
    // the window goes on working.
    void guarded(const std::function<void()> &handler);
    // The one error box: FormOptions::errorBox, by default ShowErrorBox.
    void showError(const QString &text);
    // Carries out a batch of handed-over links on the user-interface thread.
    void addLinks(std::vector<LinkChunk> &batch);
    void showLinkCount();
    // Shows a failed fetch's sentence in the error box; on the user-interface
    // thread, for the scan worker.
    void reportFetchFailure(const ScanOutcome &outcome);
    // Says that the page moved, as "“A” moved to “B”." (RedirectSentence); on
    // the user-interface thread, for the scan worker.
    void reportRedirect(const ScanOutcome &outcome);
    // FormOptions::informationBox, by default ShowInformationBox.
    void showInformation(const QString &text);

    FormOptions m_options;
    double m_scale = 1.0;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_client = nullptr;
    LinkListModel *m_links = nullptr;
    LinkHandOver *m_handOver = nullptr;
    ListActions *m_listActions = nullptr;
    QString m_lastSaveFile;
    // The controls as the set-up made them, with their descriptions, in order.
    std::vector<std::pair<const ControlDescription *, QWidget *>> m_placed;
};

} // namespace ardvane
