// Figures for the key parser, each beside a reference measured in the same
// run: analysing generated pages held in memory against a memchr pass over
// the same bytes, both the first analysis in a process of its own (what a
// scan pays: its memory is fresh) and the best warm one; the whole
// `ardvane-scan --file` path over the same page; the many short searches of
// a dense page, FindNoCaseIndex against a prepared NoCaseSearch; the search
// kernels one by one; a page full of start texts without any end text; and
// the peak memory of analysing a file. With --short-searches, only the
// short searches.

#include "bench/support/besttime.h"

#include "bench/support/childrun.h"
#include "core/base/fileio.h"
#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/linkrule.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace ardvane;
using namespace ardvane::bench;

namespace {

constexpr std::size_t kPageSize = 200u << 20;     // the large pages held in memory
constexpr std::size_t kNoEndPageSize = 20u << 20; // the page without end texts
constexpr int kNoEndStartTexts = 200000;
constexpr std::size_t kMemoryFileSize = 64u << 20; // the file analysed for peak memory
constexpr int kRepeats = 3;                        // best of

// Seconds of the fastest of kRepeats runs.
double bestSeconds(const std::function<void()> &work, int repeats = kRepeats)
{
    return ardvane::bench::bestSeconds(work, repeats);
}

double gbPerSecond(std::size_t bytes, double seconds)
{
    return static_cast<double>(bytes) / seconds / 1e9;
}

// An anchor about every 100 bytes, its letters in mixed case, among lines
// that look like a link list.
std::string densePage(std::size_t size)
{
    static const char *const anchors[] = {"<a href=\"", "<A HREF=\"", "<a HREF=\"", "<A href=\""};
    std::string page;
    page.reserve(size + 200);
    for (unsigned n = 0; page.size() < size; ++n) {
        page += "<li class=\"item\">";
        page += anchors[n % 4];
        page += "/wiki/Page_" + std::to_string(n) + ".html\">Page " + std::to_string(n) +
                "</a></li>\r\n";
        page += "<p>text</p>\r\n";
    }
    page.resize(size);
    return page;
}

// Markup with a '<' about every 20 bytes and only 100 anchors in all.
std::string sparsePage(std::size_t size)
{
    static const char *const pieces[] = {"<b>some words</b> ", "<i>more text</i> ",
                                         "<span>a span</span>", "<a name=\"n\">x</a> ",
                                         "<br>\r\n<p>para</p>"};
    std::string page;
    page.reserve(size + 200);
    const std::size_t anchorEvery = size / 100;
    std::size_t nextAnchor = anchorEvery / 2;
    for (unsigned n = 0; page.size() < size; ++n) {
        page += pieces[n % 5];
        if (page.size() >= nextAnchor) {
            page += "<A Href=\"http://example.org/" + std::to_string(n) + "\">link</a>";
            nextAnchor += anchorEvery;
        }
    }
    page.resize(size);
    return page;
}

// Start texts and no end text at all.
std::string noEndPage(std::size_t size, int startTexts)
{
    std::string page;
    page.reserve(size);
    const std::size_t gap = size / static_cast<std::size_t>(startTexts) - 9;
    for (int i = 0; i < startTexts; ++i) {
        page += "<a href=\"";
        page.append(gap, 'x');
    }
    return page;
}

// Gives `parser` the link rule and a handler that counts the finds in
// `count`, and hands the finds on as they come, as a scan has them.
void setUpAsAScan(THTMLKeyParser &parser, std::size_t &count)
{
    parser.SetParser(LinkRuleLines());
    parser.SetKeepFinds(false);
    parser.SetOnKeyFound([&count](THTMLKeyParser *, const std::string &, std::string_view,
                                  std::string_view) { ++count; });
}

// Analyses `page` with the link rule, counting the finds as they are
// reported. `firstRun` is the time of a fresh parser's first analysis; the
// result is the best of the later runs.
double analyseSeconds(const std::string &page, std::size_t &finds, double &firstRun)
{
    THTMLKeyParser parser;
    std::size_t count = 0;
    setUpAsAScan(parser, count);
    firstRun = bestSeconds(
        [&] {
            count = 0;
            parser.AnalyseText(page);
        },
        1);
    const double seconds = bestSeconds([&] {
        count = 0;
        parser.AnalyseText(page);
    });
    finds = count;
    return seconds;
}

// A full memchr pass over the page for a byte that is not in it.
double memchrSeconds(const std::string &page)
{
    volatile std::size_t sink = 0;
    return bestSeconds([&] {
        const void *hit = std::memchr(page.data(), '\x01', page.size());
        sink = sink + (hit != nullptr);
    });
}

// The first analysis of a fresh parser in a process of its own, as a scan
// runs it: every buffer on memory the process has never touched. The page
// itself has been read once before, as a scan has read it from its file.
// Seconds, or -1 when the child fails.
double firstRunInFreshProcess(const std::string &page)
{
    int result[2];
    if (pipe(result) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        THTMLKeyParser parser;
        std::size_t count = 0;
        setUpAsAScan(parser, count);
        // The page's own first touch in this process is not the parser's.
        volatile bool hit = std::memchr(page.data(), '\x01', page.size()) != nullptr;
        (void)hit;
        const auto start = std::chrono::steady_clock::now();
        parser.AnalyseText(page);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool sent = write(result[1], &seconds, sizeof seconds) == sizeof seconds;
        _exit(sent ? 0 : 1);
    }
    close(result[1]);
    double seconds = -1;
    if (read(result[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    close(result[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return seconds;
}

constexpr int kFreshRuns = 3;

void benchPage(const char *name, const std::string &page)
{
    std::size_t finds = 0;
    double firstRun = 0;
    const double parse = analyseSeconds(page, finds, firstRun);
    const double reference = memchrSeconds(page);
    std::vector<double> fresh;
    for (int i = 0; i < kFreshRuns; ++i)
        fresh.push_back(firstRunInFreshProcess(page));
    const Spread first = SpreadOf(fresh);
    std::printf("%-7s %4zu MB, %8zu finds: first run in a fresh process %5.2f GB/s (%.2f-%.2f), "
                "best warm run %5.2f GB/s; memchr %6.2f GB/s; warm run / first run %.1f\n",
                name, page.size() >> 20, finds, gbPerSecond(page.size(), first.median),
                gbPerSecond(page.size(), first.max), gbPerSecond(page.size(), first.min),
                gbPerSecond(page.size(), parse), gbPerSecond(page.size(), reference),
                first.median / parse);
}

// The whole path of a scan of a file: ardvane-scan --file on the page,
// started anew each time (reading, joining the lines, analysing, printing
// to /dev/null), beside the in-memory figures of the same page.
void benchFilePath(const char *name, const std::string &page, bool lfLines)
{
    TemporaryFolder folder;
    const std::string path = folder.file("page.html");
    if (lfLines) {
        std::string lf;
        lf.reserve(page.size());
        for (char c : page)
            if (c != '\r')
                lf += c;
        WriteNewFile(path, lf);
    } else {
        WriteNewFile(path, page);
    }
    const std::size_t bytes = std::filesystem::file_size(path);
    RunChild({"cat", path}); // into the page cache, not timed
    std::vector<double> seconds;
    bool failed = false;
    for (int i = 0; i < 5; ++i) {
        const ChildRun run = RunChild({ARDVANE_SCAN_PROGRAM, "--file", path});
        failed = failed || !run.ok();
        seconds.push_back(run.seconds);
    }
    if (failed) {
        std::printf("file    ardvane-scan --file failed\n");
        return;
    }
    std::size_t finds = 0;
    double firstRun = 0;
    const double warm = analyseSeconds(page, finds, firstRun);
    const Spread time = SpreadOf(seconds);
    std::printf("file    %4zu MB %s page, %s lines: ardvane-scan --file %5.2f GB/s (%.2f-%.2f) "
                "of 5 runs = %.1fx the best warm in-memory run\n",
                bytes >> 20, name, lfLines ? "LF" : "CR LF", gbPerSecond(bytes, time.median),
                gbPerSecond(bytes, time.max), gbPerSecond(bytes, time.min), time.median / warm);
}

void benchKernels(const std::string &page)
{
    const double reference = memchrSeconds(page);
    for (SearchKernel kernel : {SearchKernel::Portable, SearchKernel::Sse2, SearchKernel::Avx2}) {
        if (!SearchKernelAvailable(kernel))
            continue;
        static const char *const names[] = {"portable", "sse2", "avx2"};
        volatile std::size_t sink = 0;
        // A pattern that is nowhere in the page: one call scans it all.
        const double seconds =
            bestSeconds([&] { sink = sink + FindNoCaseIndex(kernel, "<a href=\"#none", page, 0); });
        std::printf("  search kernel %-8s %6.2f GB/s (memchr ratio %.2f)\n",
                    names[static_cast<int>(kernel)], gbPerSecond(page.size(), seconds),
                    reference / seconds);
    }
}

// Goes through the links of `page` as the parser does: the start text, the
// end text from there, the start text again after that end. Gives the
// number of searches in `calls` and a sum of the finds to compare.
template <class FindStart, class FindEnd>
std::size_t walkLinks(std::string_view page, FindStart findStart, FindEnd findEnd,
                      std::size_t &calls)
{
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t from = 0;
    std::size_t sum = 0;
    calls = 0;
    for (;;) {
        const std::size_t start = findStart(page, from);
        ++calls;
        if (start == npos)
            break;
        const std::size_t end = findEnd(page, start);
        ++calls;
        if (end == npos)
            break;
        sum += start + end;
        from = end + 2;
    }
    return sum;
}

// The same searches, each from a fixed step on, so that none waits for the
// one before: what a call costs beside the chain of waits above, where each
// search starts from the result of the last.
template <class FindStart, class FindEnd>
std::size_t searchAtSteps(std::string_view page, FindStart findStart, FindEnd findEnd,
                          std::size_t step, std::size_t &calls)
{
    std::size_t sum = 0;
    calls = 0;
    for (std::size_t from = 0; from < page.size(); from += step) {
        sum += findStart(page, from) + findEnd(page, from);
        calls += 2;
    }
    return sum;
}

// Many short searches, each some fifty bytes long, where the cost of a call
// shows beside that of the bytes: FindNoCaseIndex against a NoCaseSearch
// prepared once for each pattern, on the same page in the same run.
void benchShortSearches(const char *name, const std::string &page)
{
    constexpr std::string_view startText = "<a href=\"";
    constexpr std::string_view endText = "\">";
    const auto plainStart = [](std::string_view text, std::size_t from) {
        return FindNoCaseIndex(startText, text, from);
    };
    const auto plainEnd = [](std::string_view text, std::size_t from) {
        return FindNoCaseIndex(endText, text, from);
    };
    const NoCaseSearch start(startText);
    const NoCaseSearch end(endText);
    const auto preparedStart = [&start](std::string_view text, std::size_t from) {
        return start.Find(text, from);
    };
    const auto preparedEnd = [&end](std::string_view text, std::size_t from) {
        return end.Find(text, from);
    };
    const auto report = [&](const char *how, std::size_t calls, double plain, double prepared,
                            bool same) {
        std::printf("  short searches on the %s page, %s: %zu calls: FindNoCaseIndex %5.1f ns a "
                    "call, NoCaseSearch %5.1f ns; ratio %.2f%s\n",
                    name, how, calls, plain * 1e9 / static_cast<double>(calls),
                    prepared * 1e9 / static_cast<double>(calls), plain / prepared,
                    same ? "" : " (THE FINDS DIFFER)");
    };
    std::size_t calls = 0;
    std::size_t plainSum = 0;
    std::size_t preparedSum = 0;
    double plain = bestSeconds([&] { plainSum = walkLinks(page, plainStart, plainEnd, calls); });
    double prepared =
        bestSeconds([&] { preparedSum = walkLinks(page, preparedStart, preparedEnd, calls); });
    report("each from the last find on", calls, plain, prepared, plainSum == preparedSum);
    constexpr std::size_t step = 43;
    plain = bestSeconds([&] { plainSum = searchAtSteps(page, plainStart, plainEnd, step, calls); });
    prepared = bestSeconds(
        [&] { preparedSum = searchAtSteps(page, preparedStart, preparedEnd, step, calls); });
    report("each from a fixed step on", calls, plain, prepared, plainSum == preparedSum);
}

std::size_t highWaterMarkKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    return 0;
}

std::size_t residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    return 0;
}

// Runs in a fresh process (see main), so that the high-water mark is that
// of this analysis alone.
int measurePeakMemory(const std::string &path)
{
    const std::size_t fileSize = std::filesystem::file_size(path);
    THTMLKeyParser parser;
    std::size_t finds = 0;
    setUpAsAScan(parser, finds);
    const std::size_t before = residentKb();
    parser.SetFileName(path);
    const std::size_t peak = highWaterMarkKb() - before;
    std::printf("%4zu MB file, %8zu finds: peak memory %.2f x the file size\n", fileSize >> 20,
                finds, static_cast<double>(peak) * 1024.0 / fileSize);
    return 0;
}

// The peak memory of analysing a file, for a file in the joined form already
// (a scan's scratch file), one with LF lines (most pages saved from the web)
// and one of a single line without an end.
void benchPeakMemory(const char *self)
{
    TemporaryFolder folder;
    const std::string path = folder.file("page.html");
    std::string crlf = densePage(kMemoryFileSize);
    std::string lf;
    for (char c : crlf)
        if (c != '\r')
            lf += c;
    const std::string pages[] = {std::move(crlf), std::move(lf), std::string(kMemoryFileSize, '<')};
    const char *const names[] = {"dense, CR LF lines", "dense, LF lines", "all '<', one line"};
    for (int i = 0; i < 3; ++i) {
        WriteNewFile(path, pages[i]);
        std::printf("%-19s ", names[i]);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", self, "--peak-memory", path.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (IsSpawnCall(argc, argv))
        return SpawnMain(argc, argv);
    InitCaseTables();
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return measurePeakMemory(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--short-searches") == 0) {
        benchShortSearches("dense", densePage(kPageSize));
        return 0;
    }

    std::printf("key parser: the first run in a fresh process (median of %d, and its spread) "
                "and the best of %d warm runs; load average %.2f\n",
                kFreshRuns, kRepeats, LoadAverage());
    {
        const std::string page = densePage(kPageSize);
        benchPage("dense", page);
        benchShortSearches("dense", page);
        benchFilePath("dense", page, false);
        benchFilePath("dense", page, true);
    }
    {
        const std::string page = sparsePage(kPageSize);
        benchPage("sparse", page);
        benchKernels(page);
    }
    {
        const std::string page = noEndPage(kNoEndPageSize, kNoEndStartTexts);
        std::size_t finds = 0;
        double firstRun = 0;
        const double seconds = analyseSeconds(page, finds, firstRun);
        const double reference = memchrSeconds(page);
        std::printf("no-end  %4zu MB, %8zu finds: parser %6.1f ms (first run %.1f), memchr %6.1f "
                    "ms, ratio %.2f\n",
                    page.size() >> 20, finds, seconds * 1e3, firstRun * 1e3, reference * 1e3,
                    reference / seconds);
    }
    benchPeakMemory(argv[0]);
    return 0;
}
