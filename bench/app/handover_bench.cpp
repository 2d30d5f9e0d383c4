// A million links of about 30 bytes handed from a worker thread into the
// shown list: time until the last is shown and the counter says "1000000",
// the longest stall of the user-interface thread, and the memory per link.
// The reference is the same links copied into a vector on one thread.

#include "app/linklistmodel.h"
#include "app/unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kLinks = 1000000;

    std::vector<std::string> links;
    links.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i)
        links.push_back("https://example.test/p/" + std::to_string(1000000 + i));
    std::size_t textBytes = 0;
    for (const auto &l : links)
        textBytes += l.size();

    QTemporaryDir dir;
    ardvane::FormOptions options;
    options.scratchFolder = dir.path();
    ardvane::TForm1 form(options);
    form.show();
    QApplication::processEvents();

    // The user-interface thread's stalls: how late a 5 ms timer fires.
    QElapsedTimer tick;
    tick.start();
    qint64 last = 0, worstStall = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = tick.elapsed();
        worstStall = std::max(worstStall, now - last - 5);
        last = now;
    });
    probe.start();

    const long peakBefore = peakKiB();
    QElapsedTimer total;
    total.start();
    last = tick.elapsed();
    std::thread worker([&] {
        for (const auto &l : links)
            form.HTMLKeyParser1KeyFound(&form.HTMLKeyParser1, "google", l, std::string_view());
    });
    // processEvents with a time limit returns at once when nothing waits;
    // sleep between events instead, as the program's own loop does, so that
    // the worker has the other core to itself. The probe wakes the loop.
    while (!(form.LinkCount == kLinks && form.Label3->text() == QStringLiteral("1000000")))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = total.nsecsElapsed() / 1e9;
    worker.join();
    probe.stop();
    const long peakAfter = peakKiB();

    // Reference: copying the same links into a vector on one thread, after
    // the run so that its memory is not counted in the run's peak.
    const auto refStart = std::chrono::steady_clock::now();
    std::vector<std::string> copy;
    copy.reserve(kLinks);
    for (const auto &l : links)
        copy.push_back(l);
    const double refSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();

    const double perLinkOverhead = double(form.links()->overheadBytes()) / kLinks;
    std::printf("hand-over: %d links (%.1f bytes each) shown in %.3f s = %.2f M links/s "
                "(reference: vector copy %.3f s, ratio %.1fx)\n",
                kLinks, double(textBytes) / kLinks, seconds, kLinks / seconds / 1e6, refSeconds,
                seconds / refSeconds);
    std::printf("hand-over: longest stall of the user-interface thread %lld ms (goal: <= 100 ms)\n",
                static_cast<long long>(worstStall));
    std::printf("hand-over: list overhead %.1f bytes per link beyond its text (goal: < 64); "
                "process peak grew by %.1f MiB for %.1f MiB of link text\n",
                perLinkOverhead, (peakAfter - peakBefore) / 1024.0, textBytes / 1048576.0);
    std::printf("hand-over: goal at least 1 M links/s: %s\n",
                kLinks / seconds >= 1e6 ? "met" : "MISSED");
    return 0;
}
