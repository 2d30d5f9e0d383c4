#include "app/unit1.h"

#include "app/formdescription.h"
#include "app/linkhandover.h"
#include "app/linklistmodel.h"
#include "app/linktreeview.h"
#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/listsaver.h"
#include "qt/net/fetchpage.h"
#include "qt/thread/threadrunner.h"
#include "widgets/colorbutton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStandardPaths>

#include <cmath>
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

TForm1::TForm1(FormOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    applyDescription();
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
        .filePath(QString::fromUtf8(Form1Description().parserFileName))
        .toStdString();
}

void TForm1::applyDescription()
{
    const FormDescription &d = Form1Description();
    if (m_options.scratchFolder.isEmpty())
        m_options.scratchFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);

    setWindowTitle(QString::fromUtf8(d.caption));
    const QFont font = m_options.font.value_or(defaultWindowFont(d));
    setFont(font);
    // The layout holds where the window font measures `textHeight` pixels;
    // elsewhere every place and size scales by the measured ratio.
    m_scale = double(QFontMetrics(font).height()) / d.textHeight;
    auto scaled = [this](int value) { return int(std::lround(value * m_scale)); };

    // The client area scrolls when it becomes smaller than the controls and
    // shows black space when it is larger; the window's own outer size is
    // the designed one (a classic frame: 4-pixel borders, 23-pixel caption).
    const QColor background = resolveColor(d.color);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setCornerWidget(new FilledWidget(background));
    m_client = new FilledWidget(background);
    m_scrollArea->setWidget(m_client);
    constexpr int kBorder = 4, kCaptionAndBorder = 23;
    const QSize client(d.width - 2 * kBorder, d.height - kCaptionAndBorder - kBorder);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setGeometry(QRect(QPoint(0, 0), client));
    resize(client);
    move(d.left, d.top);

    std::map<int, QWidget *> tabOrder;
    int right = 0, bottom = 0;
    for (const ControlDescription &c : d.controls) {
        QWidget *widget = nullptr;
        const QString text = QString::fromUtf8(c.text);
        switch (c.kind) {
        case ControlKind::Label: {
            auto *label = new QLabel(text, m_client);
            label->setFocusPolicy(Qt::NoFocus);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case ControlKind::TreeView: {
            auto *view = new LinkTreeView(m_client);
            view->setColors(resolveColor(c.color), resolveColor(c.fontColor));
            widget = view;
            break;
        }
        case ControlKind::Edit: {
            auto *edit = new QLineEdit(text, m_client);
            // The box's background in the description means "no colour": it
            // is shown in the window's black, where the lime text reads well.
            QPalette p = edit->palette();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, QPalette::Base, background);
            edit->setPalette(p);
            widget = edit;
            break;
        }
        case ControlKind::ColorButton: {
            auto *button = new TColorButton(m_client);
            button->setText(text);
            button->SetBackColor(c.color);
            button->SetForeColor(c.fontColor);
            button->SetHoverColor(d.buttonHoverColor);
            widget = button;
            break;
        }
        }
        widget->setObjectName(QString::fromUtf8(c.name));
        if (c.ownFont)
            widget->setFont(font);
        if (c.kind != ControlKind::TreeView)
            setTextColor(widget, resolveColor(c.fontColor));
        widget->setGeometry(scaled(c.left), scaled(c.top), scaled(c.width), scaled(c.height));
        if (c.kind == ControlKind::Label)
            widget->adjustSize();
        if (c.tabOrder >= 0)
            tabOrder[c.tabOrder] = widget;
        right = std::max(right, scaled(c.left) + scaled(c.width));
        bottom = std::max(bottom, scaled(c.top) + scaled(c.height));
    }
    // A label is as wide as its text, which a font other than the designed
    // one makes wider or narrower. The control after it on its line keeps at
    // least the designed room from the text's end, or the two run together.
    for (const LabelFollower &pair : LabelFollowers(d)) {
        const QWidget *label = m_client->findChild<QWidget *>(pair.label->name);
        QWidget *follower = m_client->findChild<QWidget *>(pair.follower->name);
        const int left = label->x() + label->width() + scaled(pair.gap);
        if (follower->x() < left) {
            follower->move(left, follower->y());
            right = std::max(right, left + follower->width());
        }
    }
    m_client->setMinimumSize(right, bottom);

    Label1 = m_client->findChild<QLabel *>("Label1");
    Label2 = m_client->findChild<QLabel *>("Label2");
    Label3 = m_client->findChild<QLabel *>("Label3");
    Label4 = m_client->findChild<QLabel *>("Label4");
    TreeView1 = m_client->findChild<LinkTreeView *>("TreeView1");
    Edit1 = m_client->findChild<QLineEdit *>("Edit1");
    ColorButton1 = m_client->findChild<TColorButton *>("ColorButton1");
    ColorButton2 = m_client->findChild<TColorButton *>("ColorButton2");
    ColorButton3 = m_client->findChild<TColorButton *>("ColorButton3");

    QWidget *previous = nullptr;
    for (const auto &[order, widget] : tabOrder) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }

    m_links = new LinkListModel(this);
    TreeView1->setModel(m_links);
    m_handOver = new LinkHandOver([this](LinkHandOver::Batch &batch) { addLinks(batch); }, this);

    connect(ColorButton1, &QPushButton::clicked, this,
            [this] { guarded([this] { ColorButton1Click(ColorButton1); }); });
    connect(ColorButton2, &QPushButton::clicked, this,
            [this] { guarded([this] { ColorButton2Click(ColorButton2); }); });
    connect(ColorButton3, &QPushButton::clicked, this,
            [this] { guarded([this] { ColorButton3Click(ColorButton3); }); });

    // The components without a visible shape, in the description's order.
    // Setting the file name reads a scratch file left by an earlier run while
    // there are no rules yet, so it reports nothing.
    HTMLKeyParser1.SetFileName(scratchFile());
    for (const std::string &line : d.parserLines)
        HTMLKeyParser1.Parser().Add(line);
    HTMLKeyParser1.SetOnKeyFound([this](THTMLKeyParser *sender, const std::string &key,
                                        std::string_view results, std::string_view original) {
        HTMLKeyParser1KeyFound(sender, key, results, original);
    });

    ThreadRunner1 = new TThreadRunner(this);
    ThreadRunner1->SetExclusive(d.exclusive);
    ThreadRunner1->SetRunOnCreate(d.runOnCreate);
    ThreadRunner1->SetFreeOnTerminate(d.freeOnTerminate);
    ThreadRunner1->SetOnExecute(
        [this](QObject *sender, void *params) { ThreadRunner1Execute(sender, params); });

    HTMLKeyParser1.Loaded();

    // The first focus goes to the first control in tab order: the list.
    TreeView1->setFocus();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
}

void TForm1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(WithFullStop(e.what())));
    }
}

void TForm1::showError(const QString &text)
{
    if (m_options.errorBox) {
        m_options.errorBox(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ardvane"), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::FormCreate(QObject *)
{
    m_links->append("Sitede Bulunan Linkler");
    showLinkCount();
}

void TForm1::showLinkCount()
{
    Label3->setText(QString::number(LinkCount));
    Label3->adjustSize();
}

void TForm1::addLinks(std::vector<TStringList> &batch)
{
    int added = 0;
    for (const TStringList &links : batch)
        added += links.Count();
    m_links->appendAll(std::move(batch));
    // The count wraps as a 32-bit signed number would, without overflowing in C++.
    LinkCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(LinkCount) +
                                          static_cast<std::uint32_t>(added));
    showLinkCount();
}

void TForm1::HTMLKeyParser1KeyFound(THTMLKeyParser *, const std::string &, std::string_view Results,
                                    std::string_view)
{
    m_handOver->push(Results);
}

void TForm1::ColorButton1Click(QObject *)
{
    ThreadRunner1->StartThread(this);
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
    // Whatever way the run ends, the links found so far reach the list
    // before the run's end notice or failure box.
    struct FlushLinks
    {
        LinkHandOver *handOver;
        ~FlushLinks()
        {
            TThreadRunner::Synchronize([h = handOver] { h->flush(); });
        }
    } flushLinks{m_handOver};

    PageLines = std::make_unique<TStringList>();
    std::string address;
    TThreadRunner::Synchronize(
        [this, &address] { address = Edit1->text().toUtf8().toStdString(); });

    FetchOptions fetchOptions;
    fetchOptions.waitMs = m_options.fetchWaitMs;
    fetchOptions.stop = TThreadRunner::CurrentStopToken();
    std::string reason;
    bool fetched = false;
    try {
        fetched = FetchPage(address, *PageLines, fetchOptions, &reason);
        MakePrivateFolders(m_options.scratchFolder.toStdString());
        // The lines go out in blocks: the page is not held a third time.
        NewPrivateFile scratch(scratchFile());
        PageLines->WriteText([&scratch](std::string_view block) { scratch.Write(block); });
    } catch (...) {
        PageLines.reset();
        throw;
    }
    PageLines.reset();

    HTMLKeyParser1.AnalyseNamedFile();

    // A page that could not be read is said so, rather than looking like a
    // page without links. A run broken off because the window closes says nothing.
    if (!fetched && !fetchOptions.stop.stop_requested())
        TThreadRunner::Synchronize(
            [this, &address, &reason] { reportFetchFailure(address, reason); });
}

void TForm1::reportFetchFailure(const std::string &address, const std::string &reason)
{
    const std::string message = "Cannot fetch \"" + RedactAddress(address) + "\". " + reason;
    showError(QString::fromUtf8(WithFullStop(message)));
}

} // namespace ardvane
