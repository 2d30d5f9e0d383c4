// A page of about 100 MB with a million links, served from 127.0.0.1 by a
// server that is never the slow part (sendfile from the page cache): the
// download alone (curl), `ardvane-scan URL`, the window's scan from the click
// until the counter says "1000000" (with the longest pause of its
// user-interface thread meanwhile), and what a user would otherwise type,
// `curl URL | rg -o -i '<a href="[^"]*">'`. Each is measured in several
// interleaved rounds, so that a busy moment of the machine weighs on all of
// them alike, and is shown as seconds (min, median, max) and as a multiple
// of curl's time in the same round, with its peak memory as a multiple of
// the page. Every program runs as a child of a small spawner of its own, so
// that its peak memory is its own.
//
// Then a body without a length: a page of exactly 1 GiB, some sixteen
// million anchors one a line, served with no Content-Length, so that the
// closed connection ends it and the scanner cannot learn its size before the
// end. curl alone and `ardvane-scan URL` are measured in the same interleaved
// rounds and shown as above, against the goal of the scanner taking at most
// twice curl's time; the finds are counted once beside the anchors written,
// and a raw socket read shows the rate the server itself reaches.
//
// ARDVANE_BENCH_SCANNER names another build of ardvane-scan to measure, so
// that two builds can be compared in the same run of the machine;
// ARDVANE_BENCH_ROUNDS sets the rounds of both parts (at least 5);
// ARDVANE_BENCH_SKIP_LARGE=1 leaves the body without a length out, for a
// quick run. `--serve` only writes the 107 MB page and serves it, printing
// its address, until its standard input ends: for a profiler;
// `--serve-large` does the same with the 1 GiB page without a length.

#include "app/linklistmodel.h"
#include "app/unit1.h"
#include "bench/support/childrun.h"
#include "bench/support/pageserver.h"
#include "qt/thread/threadrunner.h"
#include "widgets/colorbutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace ardvane::bench;

namespace {

constexpr int kLinks = 1000000;
// What a user would type instead: every anchor's address, as ardvane-scan
// lists it on this page.
constexpr const char *kRegex = "<a href=\"[^\"]*\">";

// The page without a length: exactly 1 GiB, one anchor a line, each line
// the same but for the eight digits of its address, and a tail of spaces
// before the end tags that makes the size exact.
constexpr std::uint64_t kLargeBytes = std::uint64_t(1) << 30;
constexpr std::string_view kLargeHead = "<html><body>\n";
constexpr std::string_view kLargeTail = "</body></html>\n";
constexpr std::string_view kLargeLine =
    "<p><a href=\"https://example.test/p/00000000\">link</a> entry</p>\n";
constexpr std::size_t kLargeDigitsAt = kLargeLine.find("00000000");
constexpr std::uint64_t kLargeLinks =
    (kLargeBytes - kLargeHead.size() - kLargeTail.size()) / kLargeLine.size();
// The addresses count up from here and keep their eight digits.
constexpr std::uint64_t kLargeFirstNumber = 10000000;
static_assert(kLargeFirstNumber + kLargeLinks < 100000000);
static_assert(kLargeLinks * kLargeLine.size() + kLargeHead.size() + kLargeTail.size() <=
              kLargeBytes);

// The scanner measured: the one built beside this benchmark, or another build.
std::string scanner()
{
    const char *other = std::getenv("ARDVANE_BENCH_SCANNER");
    return other != nullptr && *other != '\0' ? other : ARDVANE_SCAN_PROGRAM;
}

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

// The window's part, in a child process: type the address, press the scan
// button, wait for the last link. Prints the seconds that took, and the
// longest the user-interface thread was kept from its events meanwhile (the
// links shown in batches, the last of them once the page has come).
int scanInWindow(int argc, char **argv, const char *address)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private runtime folder, as a desktop session gives one.
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    QApplication app(argc, argv);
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
    // A tick every 5 ms: the longest gap between two ticks, less the 5 ms,
    // is the longest the thread was busy with one thing.
    constexpr int kTickMs = 5;
    QTimer tick;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    tick.start(kTickMs);
    while (!(form.LinkCount == kLinks && form.Label3->text() == QStringLiteral("1000000")) ||
           form.ThreadRunner1->OneThreadIsRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 took = timer.nsecsElapsed();
    longestGap = std::max(longestGap, took - lastTick);
    std::printf("%.6f %.6f\n", took / 1e9,
                std::max<qint64>(0, longestGap - qint64(kTickMs) * 1000000) / 1e9);
    return form.links()->count() == kLinks + 1 ? 0 : 1;
}

// Writes the page without a length to `path` in blocks of lines, so that
// it never stands whole in memory. False when the file does not come out
// at its full size (a full disk).
bool writeLargePage(const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(kLargeHead.data(), std::streamsize(kLargeHead.size()));
    constexpr std::uint64_t kBlockLines = 1 << 16;
    std::string block;
    block.reserve(kBlockLines * kLargeLine.size());
    for (std::uint64_t k = 0; k < kBlockLines; ++k)
        block += kLargeLine;
    for (std::uint64_t first = 0; first < kLargeLinks; first += kBlockLines) {
        const std::uint64_t lines = std::min(kBlockLines, kLargeLinks - first);
        for (std::uint64_t k = 0; k < lines; ++k) {
            std::uint64_t number = kLargeFirstNumber + first + k;
            char *digits = block.data() + k * kLargeLine.size() + kLargeDigitsAt;
            for (int d = 7; d >= 0; --d, number /= 10)
                digits[d] = char('0' + number % 10);
        }
        out.write(block.data(), std::streamsize(lines * kLargeLine.size()));
    }
    const std::string padding(
        kLargeBytes - kLargeHead.size() - kLargeTail.size() - kLargeLinks * kLargeLine.size(), ' ');
    out << padding << kLargeTail;
    out.close();
    return out.good() &&
           std::uint64_t(std::ifstream(path, std::ios::binary | std::ios::ate).tellg()) ==
               kLargeBytes;
}

// Prints `url` and serves until standard input ends.
void serveUntilInputEnds(const std::string &url)
{
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

bool skipLarge()
{
    const char *skip = std::getenv("ARDVANE_BENCH_SKIP_LARGE");
    return skip != nullptr && *skip != '\0' && std::strcmp(skip, "0") != 0;
}

// Reads a page from the server with 1 MiB reads and nothing else, to the
// closed connection: the rate of the server and of the loopback, which
// curl's own rate is to be judged against. Seconds, or -1.
double rawDownloadSeconds(int port, const std::string &path = "/big.html")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const auto start = std::chrono::steady_clock::now();
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    static char buffer[1 << 20];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures of one measured program over the rounds.
struct Figure
{
    const char *name;
    std::vector<double> seconds;
    long peakKiB = 0;
    bool failed = false;

    void add(const ChildRun &run, double measured)
    {
        if (!run.ok() || measured <= 0) {
            failed = true;
            return;
        }
        seconds.push_back(measured);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
};

void printFigure(const Figure &figure, const Figure &curl, double pageMiB)
{
    if (figure.failed || figure.seconds.empty()) {
        std::printf("  %-40s failed or missing\n", figure.name);
        return;
    }
    const Spread time = SpreadOf(figure.seconds);
    const Spread ratio = SpreadOf(Ratios(figure.seconds, curl.seconds));
    std::printf("  %-40s %-26s %-24s %5.2f\n", figure.name, SpreadText(time, "%.3f").c_str(),
                SpreadText(ratio, "%.2f").c_str(), figure.peakKiB / 1024.0 / pageMiB);
}

// The body without a length: curl alone and the scanner in interleaved
// rounds. False when the scanner failed.
bool measureLargePage(const TemporaryFolder &folder, int rounds, bool haveCurl)
{
    const std::string path = folder.file("large.html");
    const auto writeStart = std::chrono::steady_clock::now();
    if (!writeLargePage(path)) {
        std::printf("bench_scan, a body without a length: cannot write the 1 GiB page at %s\n",
                    path.c_str());
        return false;
    }
    const double writeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
    const double pageMiB = kLargeBytes / 1048576.0;
    PageServer server(path, PageServer::BodyEnd::Close);
    const std::string url = server.url("/large.html");

    std::printf("\nbench_scan, a body without a length: a %.0f MiB page (%llu bytes, written in "
                "%.1f s) with %llu links, served with no Content-Length from a sendfile server "
                "on 127.0.0.1, its end the closed connection; %d interleaved rounds; load "
                "average %.2f\n",
                pageMiB, static_cast<unsigned long long>(kLargeBytes), writeSeconds,
                static_cast<unsigned long long>(kLargeLinks), rounds, LoadAverage());

    // Not timed: the page into the page cache, and the scanner's finds.
    RunChild({"cat", path});
    const ChildRun scanCount = RunChild({scanner(), url}, Output::Count);
    std::printf("  finds: ardvane-scan %zu (the page has %llu)\n", scanCount.outputLines,
                static_cast<unsigned long long>(kLargeLinks));

    Figure curl{"download alone (curl -o /dev/null)", {}};
    Figure scan{"ardvane-scan URL > /dev/null", {}};
    for (int round = 0; round < rounds; ++round) {
        // The order turns from round to round: neither always runs first.
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0) {
                if (haveCurl) {
                    const ChildRun run = RunChild({"curl", "-s", "-o", "/dev/null", url});
                    curl.add(run, run.seconds);
                }
            } else {
                const ChildRun run = RunChild({scanner(), url});
                scan.add(run, run.seconds);
            }
        }
    }

    std::vector<double> raw;
    for (int i = 0; i < 3; ++i)
        raw.push_back(rawDownloadSeconds(server.port(), "/large.html"));
    const double rawRate = kLargeBytes / SpreadOf(raw).median / 1e9;
    if (!curl.seconds.empty())
        std::printf("  rates (median): curl from the server %.2f GB/s; the same bytes read raw "
                    "from the server %.2f GB/s\n",
                    kLargeBytes / SpreadOf(curl.seconds).median / 1e9, rawRate);
    else
        std::printf("  rates (median): the page read raw from the server %.2f GB/s\n", rawRate);
    std::printf("  %-40s %-26s %-24s %s\n", "figure", "seconds: median (min-max)",
                "x curl in the same round", "peak memory x page");
    for (const Figure *figure : {&curl, &scan})
        printFigure(*figure, curl.seconds.empty() ? *figure : curl, pageMiB);
    if (curl.seconds.empty() || scan.failed || scan.seconds.empty()) {
        std::printf("  goal: ardvane-scan <= 2x curl: not measured\n");
    } else {
        const double ratio = SpreadOf(Ratios(scan.seconds, curl.seconds)).median;
        std::printf("  goal: ardvane-scan <= 2x curl: %.2fx, %s\n", ratio,
                    ratio <= 2 ? "met" : "NOT met");
    }
    return !scan.failed && scanCount.ok();
}

} // namespace

int main(int argc, char **argv)
{
    if (IsSpawnCall(argc, argv))
        return SpawnMain(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0)
        return scanInWindow(argc, argv, argv[2]);

    const int rounds = RoundsFromEnvironment(5);
    TemporaryFolder folder;
    if (argc == 2 && std::strcmp(argv[1], "--serve-large") == 0) {
        const std::string path = folder.file("large.html");
        if (!writeLargePage(path)) {
            std::fprintf(stderr, "cannot write the 1 GiB page at %s\n", path.c_str());
            return 1;
        }
        PageServer server(path, PageServer::BodyEnd::Close);
        serveUntilInputEnds(server.url("/large.html"));
        return 0;
    }
    const std::string pagePath = folder.file("page.html");
    std::size_t pageBytes = 0;
    {
        const std::string page = makePage();
        pageBytes = page.size();
        std::ofstream(pagePath, std::ios::binary).write(page.data(), std::streamsize(page.size()));
    }
    const double pageMiB = pageBytes / 1048576.0;
    PageServer server(pagePath);
    const std::string url = server.url("/big.html");
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) {
        serveUntilInputEnds(url);
        return 0;
    }
    const bool haveCurl = HaveProgram("curl");
    const bool haveRg = HaveProgram("rg");
    const std::string pipeline = "curl -s '" + url + "' | rg -o -i '" + kRegex + "'";

    std::printf("bench_scan: a %.1f MiB page with %d links from a sendfile server on 127.0.0.1; "
                "%d interleaved rounds; load average %.2f\n",
                pageMiB, kLinks, rounds, LoadAverage());
    if (!haveCurl)
        std::printf("  curl is missing: no download reference (make bench installs "
                    "it)\n");
    if (!haveRg)
        std::printf("  rg is missing: no curl | rg figure (make bench installs it)\n");

    // Not timed: the page into the page cache, and the finds of each way.
    RunChild({"cat", pagePath});
    const ChildRun scanCount = RunChild({scanner(), url}, Output::Count);
    std::printf("  finds: ardvane-scan %zu", scanCount.outputLines);
    if (haveRg)
        std::printf(", curl | rg %zu", RunShell(pipeline, Output::Count).outputLines);
    std::printf(" (the page has %d)\n", kLinks);

    Figure cat{"page cache read (cat page > /dev/null)", {}};
    Figure curl{"download alone (curl -o /dev/null)", {}};
    Figure scan{"ardvane-scan URL > /dev/null", {}};
    Figure window{"window, click to the count \"1000000\"", {}};
    Figure grep{"curl URL | rg -o -i > /dev/null", {}};
    double windowPause = 0;
    for (int round = 0; round < rounds; ++round) {
        // The order turns from round to round: none always runs first.
        for (int k = 0; k < 5; ++k) {
            switch ((round + k) % 5) {
            case 0: {
                const ChildRun run = RunChild({"cat", pagePath});
                cat.add(run, run.seconds);
                break;
            }
            case 1:
                if (haveCurl) {
                    const ChildRun run = RunChild({"curl", "-s", "-o", "/dev/null", url});
                    curl.add(run, run.seconds);
                }
                break;
            case 2: {
                const ChildRun run = RunChild({scanner(), url});
                scan.add(run, run.seconds);
                break;
            }
            case 3: {
                std::string output;
                const ChildRun run =
                    RunChild({"/proc/self/exe", "--window", url}, Output::Keep, &output);
                double seconds = 0;
                double paused = 0;
                if (std::sscanf(output.c_str(), "%lf %lf", &seconds, &paused) != 2)
                    seconds = 0;
                window.add(run, seconds);
                windowPause = std::max(windowPause, paused);
                break;
            }
            case 4:
                if (haveCurl && haveRg) {
                    const ChildRun run = RunShell(pipeline);
                    grep.add(run, run.seconds);
                }
                break;
            }
        }
    }

    std::vector<double> raw;
    for (int i = 0; i < 3; ++i)
        raw.push_back(rawDownloadSeconds(server.port()));
    const double rawRate = pageBytes / SpreadOf(raw).median / 1e9;
    const double catRate = pageBytes / SpreadOf(cat.seconds).median / 1e9;
    if (!curl.seconds.empty()) {
        const double curlRate = pageBytes / SpreadOf(curl.seconds).median / 1e9;
        std::printf("  rates (median): curl from the server %.2f GB/s; the same bytes read raw "
                    "from the server %.2f GB/s; the page read from the page cache (cat) %.2f "
                    "GB/s\n",
                    curlRate, rawRate, catRate);
    }
    std::printf("  %-40s %-26s %-24s %s\n", "figure", "seconds: median (min-max)",
                "x curl in the same round", "peak memory x page");
    for (const Figure *figure : {&cat, &curl, &scan, &window, &grep})
        printFigure(*figure, curl.seconds.empty() ? *figure : curl, pageMiB);
    std::printf("  (the peak memory of curl | rg is that of its larger process; the window's "
                "time is from the click to the count, measured inside it)\n");
    if (!window.failed)
        std::printf("  window: the longest pause of its user-interface thread in any round, the "
                    "list's filling included: %.0f ms (goal: <= 100 ms)\n",
                    windowPause * 1000);

    bool largeOk = true;
    if (skipLarge())
        std::printf("\nbench_scan: the body without a length is left out "
                    "(ARDVANE_BENCH_SKIP_LARGE)\n");
    else
        largeOk = measureLargePage(folder, rounds, haveCurl);
    return scan.failed || window.failed || !largeOk ? 1 : 0;
}
