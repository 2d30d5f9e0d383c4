#include "app/unit1.h"

#include "app/errorbox.h"
#include "app/formdescription.h"
#include "app/linkhandover.h"
#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "app/listactions.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/listsaver.h"
#include "core/http/httpaddress.h"
#include "qt/thread/threadrunner.h"
#include "scan/failuresentence.h"
#include "scan/runscan.h"
#include "widgets/colorbutton.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStandardPaths>

#include <cmath>
#include <exception>
#include <map>

namespace ardvane {

namespace {

QFont defaultWindowFont(const FormDescription &description)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // The designed height is in pixels at 96 dots per inch; keep its
    // physical size on the display at hand.
    font.setPointSizeF(description.fontPixelHeight * 72.0 / 96.0);
    return font;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(p);
}

// A widget that paints itself in one colour. The window's background is
// painted this way rather than through the palette, which the controls would
// inherit: their frames and bevels are drawn from the palette's window
// colour and would vanish into the black.
class FilledWidget : public QWidget
{
public:
    explicit FilledWidget(const QColor &color, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter(this).fillRect(event->rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

std::optional<QString> RedirectSentence(const ScanOutcome &outcome)
{
    const bool redirect = outcome.statusCode >= 300 && outcome.statusCode <= 399;
    if (!redirect || !outcome.location || outcome.location->empty())
        return std::nullopt;
    return QStringLiteral("\u201C%1\u201D moved to \u201C%2\u201D.")
        .arg(QString::fromUtf8(RedactAddress(outcome.page)),
             QString::fromUtf8(RedactAddress(*outcome.location)));
}

TForm1::TForm1(FormOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    const FormDescription &d = Form1Description();
    buildClientArea(d);
    createControls(d);
    applyTabOrder();
    createComponents(d);
    connectHandlers();
    addListCommands();
    // The description is loaded: the parser reads its rules, and the first
    // focus goes to the first control in tab order, the list.
    HTMLKeyParser1.Loaded();
    TreeView1->setFocus();
    guarded([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    // Links that a running scan reports from now on are dropped; the
    // release of the thread component then waits for the scan to end,
    // carrying out its other hand-overs while the window's parts still exist.
    m_handOver->close();
    delete ThreadRunner1;
    ThreadRunner1 = nullptr;
}

std::string TForm1::scratchFile() const
{
    return QDir(m_options.scratchFolder)
        .filePath(QString::fromUtf8(Form1Description().parser.fileName))
        .toStdString();
}

int TForm1::scaled(int designed) const
{
    return int(std::lround(designed * m_scale));
}

// The window and its client area. The layout holds where the window font
// measures the description's `textHeight` pixels; elsewhere every place and
// size scales by the measured ratio. The client area scrolls when it becomes
// smaller than the controls and shows black space when it is larger; the
// window's own outer size is the designed one (a classic frame: 4-pixel
// borders, 23-pixel caption).
void TForm1::buildClientArea(const FormDescription &d)
{
    setWindowTitle(QString::fromUtf8(d.caption));
    const QFont font = m_options.font.value_or(defaultWindowFont(d));
    setFont(font);
    m_scale = double(QFontMetrics(font).height()) / d.textHeight;

    const QColor background = resolveColor(d.color);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setCornerWidget(new FilledWidget(background));
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_client = new FilledWidget(background);
    m_scrollArea->setWidget(m_client);
    constexpr int kBorder = 4, kCaptionAndBorder = 23;
    const QSize client(d.width - 2 * kBorder, d.height - kCaptionAndBorder - kBorder);
    m_scrollArea->setGeometry(QRect(QPoint(0, 0), client));
    resize(client);
    move(d.left, d.top);
}

// The controls, each kept in its member as it is made, in the description's
// order (later ones stack over earlier ones where they overlap).
void TForm1::createControls(const FormDescription &d)
{
    const FormControls &c = d.controls;
    Label1 = addLabel(c.Label1);
    Label2 = addLabel(c.Label2);
    Label3 = addLabel(c.Label3);
    Label4 = addLabel(c.Label4);
    TreeView1 = addTreeView(c.TreeView1);
    Edit1 = addEdit(c.Edit1, d);
    ColorButton1 = addColorButton(c.ColorButton1, d);
    ColorButton2 = addColorButton(c.ColorButton2, d);
    ColorButton3 = addColorButton(c.ColorButton3, d);

    // The client area scrolls once it is smaller than the controls at their
    // designed places, or than a control moved right to make room.
    int right = keepRoomAfterLabels(d), bottom = 0;
    for (const ControlDescription *control : ControlsInOrder(d)) {
        right = std::max(right, scaled(control->left) + scaled(control->width));
        bottom = std::max(bottom, scaled(control->top) + scaled(control->height));
    }
    m_client->setMinimumSize(right, bottom);
}

QLabel *TForm1::addLabel(const ControlDescription &c)
{
    auto *label = new QLabel(QString::fromUtf8(c.text), m_client);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, resolveColor(c.fontColor));
    place(label, c);
    // A label is as wide as its text.
    label->adjustSize();
    return label;
}

LinkTreeView *TForm1::addTreeView(const ControlDescription &c)
{
    auto *view = new LinkTreeView(m_client);
    view->setColors(resolveColor(c.color), resolveColor(c.fontColor));
    place(view, c);
    return view;
}

QLineEdit *TForm1::addEdit(const ControlDescription &c, const FormDescription &d)
{
    auto *edit = new QLineEdit(QString::fromUtf8(c.text), m_client);
    // The box's background in the description means "no colour": it is
    // shown in the window's black, where the lime text reads well.
    QPalette p = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, resolveColor(d.color));
    edit->setPalette(p);
    setTextColor(edit, resolveColor(c.fontColor));
    place(edit, c);
    return edit;
}

TColorButton *TForm1::addColorButton(const ControlDescription &c, const FormDescription &d)
{
    auto *button = new TColorButton(m_client);
    button->setText(QString::fromUtf8(c.text));
    button->SetBackColor(c.color);
    button->SetForeColor(c.fontColor);
    button->SetHoverColor(d.buttonHoverColor);
    setTextColor(button, resolveColor(c.fontColor));
    place(button, c);
    return button;
}

// Names `widget` after its description, gives it the window font when the
// description says so, puts it at its designed place and size, and notes it
// for the tab order and the labels' room.
void TForm1::place(QWidget *widget, const ControlDescription &c)
{
    widget->setObjectName(QString::fromUtf8(c.name));
    if (c.ownFont)
        widget->setFont(font());
    widget->setGeometry(scaled(c.left), scaled(c.top), scaled(c.width), scaled(c.height));
    m_placed.emplace_back(&c, widget);
}

QWidget *TForm1::placed(const ControlDescription *c) const
{
    for (const auto &[description, widget] : m_placed)
        if (description == c)
            return widget;
    return nullptr;
}

// A label is as wide as its text, which a font other than the designed one
// makes wider or narrower. The control after it on its line keeps at least
// the designed room from the text's end, or the two run together. Returns
// the right edge of the right-most control moved, or 0.
int TForm1::keepRoomAfterLabels(const FormDescription &d)
{
    int right = 0;
    for (const LabelFollower &pair : LabelFollowers(d)) {
        const QWidget *label = placed(pair.label);
        QWidget *follower = placed(pair.follower);
        const int left = label->x() + label->width() + scaled(pair.gap);
        if (follower->x() < left) {
            follower->move(left, follower->y());
            right = std::max(right, left + follower->width());
        }
    }
    return right;
}

// Tab goes through the controls in their described tab order; the others
// never take the focus by it.
void TForm1::applyTabOrder()
{
    std::map<int, QWidget *> inTabOrder;
    for (const auto &[description, widget] : m_placed)
        if (description->tabOrder >= 0)
            inTabOrder[description->tabOrder] = widget;
    QWidget *previous = nullptr;
    for (const auto &[order, widget] : inTabOrder) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

// The parts without a visible shape, in the description's order: the link
// list's items and their hand-over from the scan, the parser, the thread
// component.
void TForm1::createComponents(const FormDescription &d)
{
    m_links = new LinkListModel(this);
    TreeView1->setModel(m_links);
    m_handOver =
        new LinkHandOver([this](LinkHandOver::Batch &batch) { addLinks(batch); },
                         [this](const std::function<void()> &slot) { guarded(slot); }, this);

    // Setting the file name reads a scratch file left by an earlier run while
    // there are no rules yet, so it reports nothing.
    if (m_options.scratchFolder.isEmpty())
        m_options.scratchFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    HTMLKeyParser1.SetFileName(scratchFile());
    for (const std::string &line : d.parser.lines)
        HTMLKeyParser1.Parser().Add(line);

    ThreadRunner1 = new TThreadRunner(this);
    ThreadRunner1->SetExclusive(d.threadRunner.exclusive);
    ThreadRunner1->SetRunOnCreate(d.threadRunner.runOnCreate);
    ThreadRunner1->SetFreeOnTerminate(d.threadRunner.freeOnTerminate);
    // Over no window: the box is modal for the whole application.
    ThreadRunner1->SetFailureBox(
        [](const QString &title, const QString &text) { ShowErrorBox(nullptr, title, text); });
}

// Each event to its handler. The buttons' clicks run on this thread, through
// the guard; the parser's finds and the scan body run on the scan worker's
// thread, where the thread component catches what they let through.
void TForm1::connectHandlers()
{
    connectClick(ColorButton1, &TForm1::ColorButton1Click);
    connectClick(ColorButton2, &TForm1::ColorButton2Click);
    connectClick(ColorButton3, &TForm1::ColorButton3Click);
    HTMLKeyParser1.SetOnKeyFound([this](THTMLKeyParser *sender, const std::string &key,
                                        std::string_view results, std::string_view original) {
        HTMLKeyParser1KeyFound(sender, key, results, original);
    });
    ThreadRunner1->SetOnExecute(
        [this](QObject *sender, void *params) { ThreadRunner1Execute(sender, params); });
    // The last run's end notice comes after its links and its boxes, so the
    // busy pointer stays until the run's last word has been shown.
    ThreadRunner1->SetOnThreadEnded([this] {
        if (!ThreadRunner1->OneThreadIsRunning())
            unsetCursor();
    });
}

void TForm1::addListCommands()
{
    auto open = m_options.openInBrowser;
    if (!open)
        open = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    m_listActions =
        new ListActions(TreeView1, std::move(open),
                        [this](const std::function<void()> &command) { guarded(command); });
}

void TForm1::connectClick(TColorButton *button, void (TForm1::*handler)(QObject *Sender))
{
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        guarded([this, button, handler] { (this->*handler)(button); });
    });
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
}

void TForm1::guarded(const std::function<void()> &handler)
{
    Guarded(handler, [this](const QString &text) { showError(text); });
}

void TForm1::showError(const QString &text)
{
    if (m_options.errorBox)
        m_options.errorBox(text);
    else
        ShowErrorBox(this, text);
}

void TForm1::showInformation(const QString &text)
{
    if (m_options.informationBox)
        m_options.informationBox(text);
    else
        ShowInformationBox(this, text);
}

void TForm1::FormCreate(QObject *)
{
    m_links->append(Form1Description().listHeading);
    showLinkCount();
}

void TForm1::showLinkCount()
{
    Label3->setText(QString::number(LinkCount));
    Label3->adjustSize();
}

void TForm1::addLinks(std::vector<LinkChunk> &batch)
{
    const int added = m_links->appendAll(std::move(batch));
    // The count wraps as a 32-bit signed number would, without overflowing in C++.
    LinkCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(LinkCount) +
                                          static_cast<std::uint32_t>(added));
    showLinkCount();
}

void TForm1::HTMLKeyParser1KeyFound(THTMLKeyParser *Sender, const std::string &,
                                    std::string_view Results, std::string_view)
{
    // The item refers into the analysed text, which it keeps alive, rather
    // than holding a copy: the finds of one page may hold many times its size.
    // The text is passed on as it is held, not copied for every find.
    static const SharedText noText;
    m_handOver->push(Sender ? Sender->AnalysedText() : noText, Results);
}

void TForm1::ColorButton1Click(QObject *)
{
    // The working-in-the-background pointer: the window stays usable (Save,
    // Clear, the list) while the page arrives. The parts keep their own
    // pointers; only where they set none does the window's show through.
    if (ThreadRunner1->StartThread(this) != 0)
        setCursor(Qt::BusyCursor);
}

void TForm1::ColorButton2Click(QObject *)
{
    QString chosen;
    if (m_options.chooseSaveFile) {
        chosen = m_options.chooseSaveFile(m_lastSaveFile);
    } else {
        chosen = QFileDialog::getSaveFileName(this, QString(), m_lastSaveFile, QString(), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
    }
    if (chosen.isEmpty())
        return;
    m_lastSaveFile = chosen;
    const LinkListModel *links = m_links;
    SaveListFile(QFileInfo(chosen).absoluteFilePath().toStdString(), links->count(),
                 [links](int i) { return links->text(i); });
}

void TForm1::ColorButton3Click(QObject *)
{
    m_links->clear();
}

void TForm1::ThreadRunner1Execute(QObject *, void *)
{
    // The address box belongs to the user-interface thread.
    std::string address;
    TThreadRunner::Synchronize(
        [this, &address] { address = Edit1->text().toUtf8().toStdString(); });

    ScanRequest request;
    request.page = address;
    request.rules = HTMLKeyParser1.Parser();
    request.scratch.path = scratchFile();
    request.scratch.makeFolders = true;
    request.fetch.waitMs = m_options.fetchWaitMs;
    request.fetch.stop = TThreadRunner::CurrentStopToken();
    // The page is analysed while it arrives, so that the list fills soon
    // after the last byte; its links are shown only once the page has come
    // and the scratch file holds it, as if the analysis had come after.
    request.textHeld = TextHeld::WholeWhileArriving;
    m_handOver->holdBack();
    request.onFindsSettled = [h = m_handOver](bool keep) { h->settle(keep); };
    std::exception_ptr failure;
    ScanOutcome outcome;
    std::size_t finds = 0;
    try {
        outcome = RunScan(request, [this, &finds](THTMLKeyParser *sender, const std::string &key,
                                                  std::string_view found, std::string_view text) {
            ++finds;
            HTMLKeyParser1KeyFound(sender, key, found, text);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is held back past the scan, whichever way it ended (a scan
    // that could tell has said whether its links count).
    m_handOver->endHold();

    // Whatever way the run ended, the links found so far reach the list
    // before the run's failure box or end notice. When the scan and the flush
    // both fail, the box tells the scan's failure, the first of the two.
    try {
        TThreadRunner::Synchronize([h = m_handOver] { h->flush(); });
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);

    // A page that could not be read is said so, rather than looking like a
    // page without links. A run broken off because the window closes says nothing.
    // A page that moved and holds no link says where it went: the list
    // alone would look as if the page had none.
    if (request.fetch.stop.stop_requested())
        return;
    if (!outcome.PageCame())
        TThreadRunner::Synchronize([this, &outcome] { reportFetchFailure(outcome); });
    else if (finds == 0 && RedirectSentence(outcome))
        TThreadRunner::Synchronize([this, &outcome] { reportRedirect(outcome); });
}

void TForm1::reportFetchFailure(const ScanOutcome &outcome)
{
    showError(QString::fromUtf8(WithFullStop(FailureSentence(outcome))));
}

void TForm1::reportRedirect(const ScanOutcome &outcome)
{
    if (const std::optional<QString> sentence = RedirectSentence(outcome))
        showInformation(*sentence);
}

} // namespace ardvane
