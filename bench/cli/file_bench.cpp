// `ardvane-scan --file` over pages of 1, 10 and 100 MB (and 1,000 MB with
// ARDVANE_BENCH_LARGE=1) of four shapes, each beside `cat FILE > /dev/null`
// (reading the bytes and nothing else), `rg -o -i` with a regex that finds
// the same links, and filling as many bytes of fresh memory as the file has
// (the least a scan must take), in interleaved rounds: seconds (median, min, max),
// GB/s, the ratio to cat and to rg in the same round, the growth of the time
// for every ten times the size, and the peak memory as a multiple of the
// file.
//
// ARDVANE_BENCH_SCANNER names another build of ardvane-scan to measure, so
// that two builds can be compared on the same machine; ARDVANE_BENCH_ROUNDS
// sets the rounds (at least 5). ARDVANE_BENCH_SIZES (megabytes, as "100" or
// "1,100") and ARDVANE_BENCH_SHAPES (as "real,all '<'") keep only those
// rows, and ARDVANE_BENCH_WORK=0 leaves out the count of work. With
// `--write-page SHAPE MEGABYTES PATH` the benchmark only writes such a page,
// for a profiler.
//
// Then the work itself, counted rather than timed when valgrind is there:
// the instructions ardvane-scan executes on a page ten times larger, for
// every shape a page can take that could cost more than linear time.

#include "bench/support/childrun.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ardvane::bench;

namespace {

constexpr std::size_t kMB = 1000000;
constexpr const char *kTouchFlag = "--touch-fresh-memory";
constexpr const char *kWriteFlag = "--write-page";

// The scanner measured: the one built beside this benchmark, or another build
// named by ARDVANE_BENCH_SCANNER, to compare two builds on the same machine.
std::string scanner()
{
    const char *other = std::getenv("ARDVANE_BENCH_SCANNER");
    return other != nullptr && *other != '\0' ? other : ARDVANE_SCAN_PROGRAM;
}
// True when ardvane-scan scanned the page: it exits with 3 when it found
// nothing there (the all-'<' page), which is no failure here.
bool scanned(const ChildRun &run)
{
    return run.ok() || (run.status != -1 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3);
}

// The regex that finds what ardvane-scan finds on these pages: every anchor
// written as <a href="..."> (in any letter case) whose address holds no
// quote. The pages hold no other kind that either would find.
constexpr const char *kRegex = "<a href=\"[^\"]*\">";

using Piece = std::function<void(std::string &, unsigned)>;

// Writes `size` bytes made by `next` (which appends a piece to its argument)
// to `path`, a few megabytes at a time. The piece that would not fit whole is
// replaced by `pad` bytes, so that no link is cut in two.
void writePage(const std::string &path, std::size_t size, const Piece &next, char pad)
{
    std::ofstream file(path, std::ios::binary);
    std::string block;
    std::size_t written = 0;
    for (unsigned n = 0; written < size; ++n) {
        const std::size_t before = block.size();
        next(block, n);
        if (written + block.size() > size) {
            block.resize(before);
            block.append(size - written - before, pad);
        }
        if (block.size() >= (4u << 20) || written + block.size() == size) {
            file.write(block.data(), std::streamsize(block.size()));
            written += block.size();
            block.clear();
        }
    }
}

// A page that looks like a real one: a head with a style sheet and a script
// (which compares with '<' and builds markup in strings), comments, long
// paragraphs with entities, anchors with attributes before the address (which
// neither program takes), with single quotes, upper case, query strings.
void realPiece(std::string &page, unsigned n)
{
    const std::string id = std::to_string(n);
    if (n % 200 == 0) {
        page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                "<title>Section " +
                id +
                " &ndash; Notes</title>\n<style>a:hover{color:#c00} p>b{font-weight:600}</style>\n"
                "<script>\nfunction clip(n){ for (var i = 0; i < n && i<10; i++) { if (i <n/2) "
                "continue; } return '<span class=\"x\">' + n + '</span>'; }\n</script>\n"
                "</head><body>\n<!-- navigation: <a href=\"/old\">old</a> kept for later -->\n";
    }
    switch (n % 8) {
    case 0:
        page += "<h2 id=\"s" + id + "\">Part " + id + "</h2>\n";
        break;
    case 1:
        page += "<p>The committee met on the 4th &amp; 5th of May and agreed that &quot;the "
                "rules&quot; apply to every member; prices went from &pound;5 to &#163;7 "
                "while the index rose by 3&nbsp;% &lt;as expected&gt;. Further reading is in "
                "<a href=\"/wiki/Article_" +
                id + "?lang=en&amp;ref=p" + id +
                "\">the article</a> and in the older notes, which were written long before "
                "anyone thought of putting them on a page of their own.</p>\n";
        break;
    case 2:
        page += "<ul class=\"menu\"><li><a class=\"nav\" href=\"/nav/" + id +
                "\">Home</a></li><li><a href='/single/" + id +
                "'>Single</a></li><li><A HREF=\"/upper/" + id + "\">Upper</A></li></ul>\n";
        break;
    case 3:
        page += "<div class=\"card\" data-id=\"" + id + "\"><img src=\"/img/" + id +
                ".png\" alt=\"a picture\" width=\"120\" height=\"80\"><p>A short caption for the "
                "picture, with <b>bold</b> and <i>italic</i> words.</p></div>\n";
        break;
    case 4:
        page += "<table><tr><td>" + id + "</td><td><a href=\"https://example.org/t/" + id +
                "\">cell</a></td><td>&euro;" + id + "</td></tr></table>\n";
        break;
    case 5:
        page += "<!-- a comment about item " + id +
                " that mentions <a href=\"/in-comment\">a link</a> in passing -->\n";
        break;
    case 6:
        page += "<p>" + std::string(600, 'w') + " " + id + "</p>\n";
        break;
    default:
        page += "<footer><a href=\"https://example.com/f/" + id +
                "#top\">top</a> &copy; 2024</footer>\n";
        break;
    }
}

// A link every 45 bytes or so.
void densePiece(std::string &page, unsigned n)
{
    page += "<li><a href=\"/wiki/Page_" + std::to_string(n) + ".html\">Page</a></li>\n";
}

// Long text with a few tags, and a link every 10 KB or so.
void sparsePiece(std::string &page, unsigned n)
{
    page += "<p>";
    for (int i = 0; i < 20; ++i)
        page += "Words and more words in a long paragraph of plain text, ";
    page += "</p>\n";
    if (n % 9 == 0)
        page += "<a href=\"/sparse/" + std::to_string(n) + "\">rare</a>\n";
}

void lessThanPiece(std::string &page, unsigned)
{
    page.append(4096, '<');
}

// Shapes for the count of work only.
void noEndPiece(std::string &page, unsigned)
{
    page += "<a href=\"" + std::string(91, 'x');
}
void tinyLinkPiece(std::string &page, unsigned)
{
    page += "<a href=\"\">";
}
void oneLinePiece(std::string &page, unsigned n)
{
    page += "<b>word</b> <a href=\"/l/" + std::to_string(n) + "\">x</a> ";
}

struct Shape
{
    const char *name;
    Piece piece;
    char pad = '\n';
};

const std::vector<Shape> &timedShapes()
{
    static const std::vector<Shape> shapes = {{"real", realPiece},
                                              {"dense", densePiece},
                                              {"sparse", sparsePiece},
                                              {"all '<'", lessThanPiece, '<'}};
    return shapes;
}

const Shape *shapeNamed(const std::string &name)
{
    for (const Shape &shape : timedShapes())
        if (name == shape.name)
            return &shape;
    return nullptr;
}

// The items of a comma-separated environment variable; empty when unset.
std::vector<std::string> listFromEnvironment(const char *name)
{
    std::vector<std::string> items;
    const char *value = std::getenv(name);
    if (value == nullptr)
        return items;
    std::string item;
    for (const char *p = value;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
            if (*p == '\0')
                break;
        } else {
            item += *p;
        }
    }
    return items;
}

// True when `item` is in `chosen`, or nothing was chosen.
bool chosen(const std::vector<std::string> &chosen, const std::string &item)
{
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), item) != chosen.end();
}

struct Row
{
    std::string shape;
    std::size_t megabytes = 0;
    Spread scan, cat, grep, fresh;
    Spread toCat, toGrep, toFresh;
    double peak = 0; // x the file
    std::size_t scanFinds = 0, grepFinds = 0;
    bool failed = false;
};

Row measure(const Shape &shape, std::size_t megabytes, const TemporaryFolder &folder, int rounds,
            bool haveRg)
{
    Row row;
    row.shape = shape.name;
    row.megabytes = megabytes;
    const std::string path = folder.file("page.html");
    writePage(path, megabytes * kMB, shape.piece, shape.pad);
    // Not timed: the file into the page cache, and the finds of each.
    RunChild({"cat", path});
    const ChildRun scanCount = RunChild({scanner(), "--file", path}, Output::Count);
    row.scanFinds = scanCount.outputLines;
    row.failed = !scanned(scanCount);
    if (haveRg)
        row.grepFinds = RunChild({"rg", "-o", "-i", kRegex, path}, Output::Count).outputLines;

    std::vector<double> scan, cat, grep, fresh;
    long peakKiB = 0;
    const std::string bytes = std::to_string(megabytes * kMB);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 4; ++k) {
            switch ((round + k) % 4) {
            case 0: {
                const ChildRun run = RunChild({scanner(), "--file", path});
                row.failed = row.failed || !scanned(run);
                scan.push_back(run.seconds);
                peakKiB = std::max(peakKiB, run.peakKiB);
                break;
            }
            case 1:
                cat.push_back(RunChild({"cat", path}).seconds);
                break;
            case 2:
                // rg exits with 1 when it finds nothing: that is no failure.
                if (haveRg)
                    grep.push_back(RunChild({"rg", "-o", "-i", kRegex, path}).seconds);
                break;
            case 3:
                fresh.push_back(RunChild({"/proc/self/exe", kTouchFlag, bytes}).seconds);
                break;
            }
        }
    }
    std::remove(path.c_str());
    row.scan = SpreadOf(scan);
    row.cat = SpreadOf(cat);
    row.grep = SpreadOf(grep);
    row.toCat = SpreadOf(Ratios(scan, cat));
    row.toGrep = SpreadOf(Ratios(scan, grep));
    row.fresh = SpreadOf(fresh);
    row.toFresh = SpreadOf(Ratios(scan, fresh));
    row.peak = peakKiB * 1024.0 / double(megabytes * kMB);
    return row;
}

void printTable(const std::vector<Row> &rows, bool haveRg)
{
    std::printf("\n%-8s %5s  %-23s %6s  %-7s %-7s %-7s  %-18s %-18s %-18s %-20s %5s\n", "shape",
                "MB", "ardvane-scan --file, s", "GB/s", "cat, s", "rg, s", "fresh, s",
                "x cat (per round)", "x rg (per round)", "x fresh (per round)",
                "x10 scan/cat/rg/fresh", "peak");
    std::map<std::string, const Row *> previous;
    for (const Row &row : rows) {
        if (row.failed) {
            std::printf("%-8s %5zu  ardvane-scan failed\n", row.shape.c_str(), row.megabytes);
            continue;
        }
        std::string growth = "-";
        const auto before = previous.find(row.shape);
        if (before != previous.end() && before->second->megabytes * 10 == row.megabytes) {
            char text[48];
            const Row &b = *before->second;
            std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f/%.1f", row.scan.median / b.scan.median,
                          row.cat.median / b.cat.median,
                          haveRg ? row.grep.median / b.grep.median : 0.0,
                          row.fresh.median / b.fresh.median);
            growth = text;
        }
        previous[row.shape] = &row;
        std::printf(
            "%-8s %5zu  %-23s %6.2f  %-7.3f %-7.3f %-7.3f  %-18s %-18s %-18s %-20s %4.2fx\n",
            row.shape.c_str(), row.megabytes, SpreadText(row.scan, "%.3f").c_str(),
            double(row.megabytes * kMB) / row.scan.median / 1e9, row.cat.median, row.grep.median,
            row.fresh.median, SpreadText(row.toCat, "%.1f").c_str(),
            haveRg ? SpreadText(row.toGrep, "%.2f").c_str() : "-",
            SpreadText(row.toFresh, "%.2f").c_str(), growth.c_str(), row.peak);
    }
    std::printf("finds (ardvane-scan / rg):");
    for (const Row &row : rows)
        if (row.megabytes == rows.front().megabytes || row.scanFinds != row.grepFinds)
            std::printf(" %s %zu MB %zu/%zu;", row.shape.c_str(), row.megabytes, row.scanFinds,
                        row.grepFinds);
    std::printf("\n");
}

// The instructions valgrind counts for ardvane-scan --file on `path`, or 0.
double instructions(const std::string &path, const TemporaryFolder &folder)
{
    const std::string log = folder.file("callgrind.log");
    const std::string command =
        "valgrind --tool=callgrind --callgrind-out-file=" + folder.file("callgrind.out") + " " +
        scanner() + " --file " + path + " >/dev/null 2>" + log;
    if (!scanned(RunShell(command)))
        return 0;
    std::ifstream in(log);
    std::string line;
    double count = 0;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("Collected :");
        if (at != std::string::npos)
            count = std::atof(line.c_str() + at + 11);
    }
    return count;
}

// Work, not time: the instructions for a page of 2 MB and of 20 MB of each
// shape. Linear work gives a growth near 10 (a little less: the program's
// own start costs the same for both).
void countWork(const TemporaryFolder &folder)
{
    if (!HaveProgram("valgrind")) {
        std::printf("\nwork counted: valgrind is missing, skipped\n");
        return;
    }
    const std::vector<Shape> shapes = {
        {"real", realPiece},         {"dense", densePiece},
        {"sparse", sparsePiece},     {"all '<'", lessThanPiece, '<'},
        {"no end", noEndPiece, 'x'}, {"tiny links", tinyLinkPiece},
        {"one line", oneLinePiece},
    };
    std::printf("\nwork counted by callgrind (instructions of ardvane-scan --file; linear = a "
                "growth of at most 10)\n");
    std::printf("%-11s %14s %14s %8s\n", "shape", "2 MB", "20 MB", "growth");
    const std::string path = folder.file("work.html");
    for (const Shape &shape : shapes) {
        double counts[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            writePage(path, (i ? 20 : 2) * kMB, shape.piece, shape.pad);
            counts[i] = instructions(path, folder);
        }
        std::remove(path.c_str());
        std::printf("%-11s %14.0f %14.0f %8.2f\n", shape.name, counts[0], counts[1],
                    counts[0] > 0 ? counts[1] / counts[0] : 0.0);
    }
}

// Fills `bytes` of memory this process has never touched, advised for huge
// pages as the scanner's large buffers are: the price this machine asks for
// the memory that a scan of a file of that size must take at least (its
// text). On a virtual machine whose host hands memory out lazily, that price
// per byte is far above a copy's, and higher for memory that nobody freed
// shortly before: it is the reference that shows how much of the scan's
// growth is the machine's.
int touchFreshMemory(std::size_t bytes)
{
    void *memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 1;
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    std::memset(memory, 1, bytes);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (IsSpawnCall(argc, argv))
        return SpawnMain(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kTouchFlag) == 0)
        return touchFreshMemory(std::strtoull(argv[2], nullptr, 10));
    if (argc == 5 && std::strcmp(argv[1], kWriteFlag) == 0) {
        const Shape *shape = shapeNamed(argv[2]);
        if (shape == nullptr) {
            std::fprintf(stderr, "no shape named %s\n", argv[2]);
            return 2;
        }
        writePage(argv[4], std::strtoull(argv[3], nullptr, 10) * kMB, shape->piece, shape->pad);
        return 0;
    }

    const int rounds = RoundsFromEnvironment(5);
    const char *large = std::getenv("ARDVANE_BENCH_LARGE");
    const bool withLarge = large != nullptr && std::strcmp(large, "1") == 0;
    std::vector<std::size_t> sizes = {1, 10, 100};
    if (withLarge)
        sizes.push_back(1000);
    const std::vector<std::string> sizesChosen = listFromEnvironment("ARDVANE_BENCH_SIZES");
    const std::vector<std::string> shapesChosen = listFromEnvironment("ARDVANE_BENCH_SHAPES");
    if (!sizesChosen.empty()) {
        sizes.clear();
        for (const std::string &size : sizesChosen)
            sizes.push_back(std::strtoull(size.c_str(), nullptr, 10));
    }
    const char *work = std::getenv("ARDVANE_BENCH_WORK");
    const bool withWork = work == nullptr || std::strcmp(work, "0") != 0;
    const bool haveRg = HaveProgram("rg");

    std::printf("bench_file: %s --file beside cat and rg -o -i '%s', %d interleaved "
                "rounds per file; load average %.2f%s\n",
                scanner().c_str(), kRegex, rounds, LoadAverage(),
                withLarge ? "" : " (1,000 MB pages: ARDVANE_BENCH_LARGE=1)");
    if (!haveRg)
        std::printf("rg is missing: no rg column (make bench installs it)\n");
    std::printf("seconds are median (min-max); fresh: filling as many bytes of fresh memory as "
                "the file has; 'x cat', 'x rg', 'x fresh': ardvane-scan's time over theirs in the "
                "same round; x10: the growth of the median time from the size ten times smaller; "
                "peak: ardvane-scan's peak memory as a multiple of the file\n");

    TemporaryFolder folder;
    std::vector<Row> rows;
    bool failed = false;
    for (const Shape &shape : timedShapes()) {
        if (!chosen(shapesChosen, shape.name))
            continue;
        for (std::size_t megabytes : sizes) {
            rows.push_back(measure(shape, megabytes, folder, rounds, haveRg));
            failed = failed || rows.back().failed;
        }
    }
    printTable(rows, haveRg);
    if (withWork)
        countWork(folder);
    return failed ? 1 : 0;
}
