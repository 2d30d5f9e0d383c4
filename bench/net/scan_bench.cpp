// A page of about 100 MB with a million links, served from 127.0.0.1: the
// time from the scan's start until the last link is shown and the counter
// says "1000000", beside the download alone (curl) and beside ardvane-scan,
// all measured in this run; and the peak memory of each as a multiple of the
// page. Every measured program runs as a child process of a small spawner,
// so that its peak memory is its own.

#include "app/linklistmodel.h"
#include "app/unit1.h"
#include "qt/thread/threadrunner.h"
#include "tests/support/testserver.h"
#include "widgets/colorbutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLinks = 1000000;

std::string makePage()
{
    std::string page;
    page.reserve(105u << 20);
    page += "<html><body>\n";
    for (int i = 0; i < kLinks; ++i) {
        page += "<p>Item ";
        page += std::to_string(i);
        page += " of the list, with a little text around it.</p> <a href=\"https://example.test/p/";
        page += std::to_string(1000000 + i);
        page += "\">link</a>\n";
    }
    page += "</body></html>\n";
    return page;
}

struct ChildRun
{
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// The peak memory the system reports for a child counts the memory of the
// process it was forked from, and this one holds the page and the server. So
// every measured program is started by a small spawner of its own (this
// program run with "--spawn", before it has built anything): the measured
// program's peak is its own, and the spawner times it and reports both
// figures on descriptor 3.
constexpr int kReportFd = 3;

int spawn(char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(kReportFd);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    rusage usage{};
    int status = 0;
    ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = std::to_string(seconds) + " " + std::to_string(usage.ru_maxrss) +
                               " " + std::to_string(status) + "\n";
    if (::write(kReportFd, report.data(), report.size()) != ssize_t(report.size()))
        return 1;
    return 0;
}

// Runs `argv` with its standard output thrown away (or kept in `output`),
// timing it and reading its peak memory.
ChildRun runChild(std::vector<std::string> argv, std::string *output = nullptr)
{
    int out[2], report[2];
    if (::pipe(out) != 0 || ::pipe(report) != 0)
        return {};
    argv.insert(argv.begin(), {"/proc/self/exe", "--spawn"});
    const pid_t spawner = ::fork();
    if (spawner == 0) {
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::dup2(out[1], 1);
        ::dup2(report[1], kReportFd);
        ::close(out[0]);
        ::close(report[0]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(report[1]);
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        if (output)
            output->append(buffer, std::size_t(n));
    ::close(out[0]);
    std::string figures;
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        figures.append(buffer, std::size_t(n));
    ::close(report[0]);
    int spawnerStatus = 0;
    ::waitpid(spawner, &spawnerStatus, 0);
    ChildRun run;
    if (std::sscanf(figures.c_str(), "%lf %ld %d", &run.seconds, &run.peakKiB, &run.status) != 3)
        run.status = -1;
    return run;
}

// The window's part, in a child process: type the address, press the scan
// button, wait for the last link. Prints the seconds that took.
int scanInWindow(int argc, char **argv, const char *address)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    ardvane::FormOptions options;
    options.scratchFolder = folder.path();
    ardvane::TForm1 form(options);
    form.show();
    QApplication::processEvents();
    form.Edit1->setText(QString::fromUtf8(address));
    QElapsedTimer timer;
    timer.start();
    form.ColorButton1->click();
    // Sleep between events as the program's own loop does: processEvents
    // with a time limit returns at once when nothing waits, and spinning on
    // it would take a core from the scan. The timer makes sure of a wake-up.
    QTimer wake;
    wake.start(20);
    while (!(form.LinkCount == kLinks && form.Label3->text() == QStringLiteral("1000000")) ||
           form.ThreadRunner1->OneThreadIsRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%.6f\n", timer.nsecsElapsed() / 1e9);
    return form.links()->count() == kLinks + 1 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--spawn") == 0)
        return spawn(argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0)
        return scanInWindow(argc, argv, argv[2]);

    QCoreApplication app(argc, argv);
    const std::string page = makePage();
    const double pageMiB = page.size() / 1048576.0;
    ardvane::TestServer server(
        {{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n", page}});
    const std::string url = server.url("/big.html");

    const ChildRun curl = runChild({"curl", "-s", "-o", "/dev/null", url});
    std::string windowOutput;
    const ChildRun window = runChild({"/proc/self/exe", "--window", url}, &windowOutput);
    const ChildRun scan = runChild({ARDVANE_SCAN_PROGRAM, url});

    const double windowSeconds = window.status == 0 ? std::atof(windowOutput.c_str()) : -1;
    std::printf("scan: page %.1f MiB with %d links from 127.0.0.1\n", pageMiB, kLinks);
    if (curl.status != 0)
        std::printf("scan: curl is missing or failed; no download reference\n");
    std::printf("scan: download alone (curl)  %.3f s\n", curl.seconds);
    std::printf("scan: window, click to last link shown %.3f s = %.2fx the download "
                "(goal: within 2x); peak memory %.2fx the page (goal: at most 3x)\n",
                windowSeconds, windowSeconds / curl.seconds, window.peakKiB / 1024.0 / pageMiB);
    std::printf("scan: ardvane-scan URL > /dev/null %.3f s = %.2fx the download; "
                "peak memory %.2fx the page\n",
                scan.seconds, scan.seconds / curl.seconds, scan.peakKiB / 1024.0 / pageMiB);
    return window.status == 0 && scan.status == 0 ? 0 : 1;
}
