// The link list's paint with long items: 1,000 links of 50 KB each (data:
// addresses) filled into a shown list and scrolled by wheel steps, against
// the same list of short links. Painting should not depend on an item's
// length: the figure is the ratio of long to short, with its spread over
// interleaved runs. A row of a long item is full of glyphs where a short
// one's is mostly empty, so the same list of links of 200 bytes, which reach
// past the row's edge too, is shown beside it: long items should cost what
// such row-filling ones do.

#include "app/linklistmodel.h"
#include "app/linktreeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLinks = 1000;
constexpr int kRuns = 5;
constexpr int kWheelSteps = 5;

struct Times
{
    double append = 0; // the list taking the links in (its storage's part)
    double paint = 0;  // the first paint of the filled view
    double step = 0;   // one wheel step (three rows) and its paint
};

// Links of about `bytes` bytes: data: addresses, or short addresses when
// `bytes` is 0.
std::vector<std::string> makeLinks(std::size_t bytes)
{
    std::vector<std::string> links;
    for (int i = 0; i < kLinks; ++i) {
        std::string link = "https://example.test/p/" + std::to_string(1000000 + i);
        if (bytes > 0) {
            link = "data:text/plain;base64,";
            while (link.size() < bytes)
                link += "QXJkdmFuZSBsaXN0cyBsaW5rcy4g" + std::to_string(i);
        }
        links.push_back(std::move(link));
    }
    return links;
}

Times measure(const std::vector<std::string> &links)
{
    ardvane::LinkListModel model;
    ardvane::LinkTreeView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();

    std::vector<ardvane::TStringList> batch(1);
    for (const std::string &link : links)
        batch[0].Add(link);
    Times times;
    QElapsedTimer timer;
    timer.start();
    model.appendAll(std::move(batch));
    times.append = timer.nsecsElapsed() / 1e9;
    timer.restart();
    view.viewport()->repaint();
    times.paint = timer.nsecsElapsed() / 1e9;

    QScrollBar *bar = view.verticalScrollBar();
    timer.restart();
    for (int i = 0; i < kWheelSteps; ++i) {
        bar->setValue(bar->value() + QApplication::wheelScrollLines());
        view.viewport()->repaint();
    }
    times.step = timer.nsecsElapsed() / 1e9 / kWheelSteps;
    return times;
}

struct Spread
{
    double min, median, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// One figure: the long items' time against `reference`'s, run by run.
void print(const char *what, const std::vector<double> &longs, const char *referenceName,
           const std::vector<double> &reference)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < longs.size(); ++i)
        ratios.push_back(longs[i] / reference[i]);
    const Spread r = spread(ratios);
    std::printf("row paint: %-32s long items %.2f ms, %s %.2f ms (medians): ratio %.2fx "
                "(%.2f-%.2f)\n",
                what, spread(longs).median * 1e3, referenceName, spread(reference).median * 1e3,
                r.median, r.min, r.max);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<std::string> longLinks = makeLinks(50 * 1024);
    const std::vector<std::string> wideLinks = makeLinks(200);
    const std::vector<std::string> shortLinks = makeLinks(0);

    std::vector<Times> longs, wides, shorts;
    for (int run = 0; run < kRuns; ++run) {
        longs.push_back(measure(longLinks));
        wides.push_back(measure(wideLinks));
        shorts.push_back(measure(shortLinks));
    }
    auto figures = [](const std::vector<Times> &runs, double Times::*figure) {
        std::vector<double> values;
        for (const Times &t : runs)
            values.push_back(t.*figure);
        return values;
    };
    std::printf("row paint: %d links of %zu bytes against %d of %zu bytes and of %zu bytes, "
                "%d interleaved runs, 800x600 view\n",
                kLinks, longLinks[0].size(), kLinks, shortLinks[0].size(), wideLinks[0].size(),
                kRuns);
    for (const auto &[what, figure] : {std::pair{"first paint of the filled list:", &Times::paint},
                                       std::pair{"one wheel step and its paint:", &Times::step}}) {
        print(what, figures(longs, figure), "short items", figures(shorts, figure));
        print(what, figures(longs, figure), "200-byte items", figures(wides, figure));
    }
    // The list's storage copies the text it is given: linear in the bytes,
    // shown for what it adds to the fill, not a part of the paint.
    print("the list taking the links in:", figures(longs, &Times::append), "short items",
          figures(shorts, &Times::append));
    const double worst = std::max(spread(figures(longs, &Times::paint)).max,
                                  spread(figures(longs, &Times::step)).max);
    std::printf("row paint: longest paint with long items %.0f ms (goal: <= 100 ms): %s\n",
                worst * 1e3, worst <= 0.1 ? "met" : "MISSED");
    return 0;
}
