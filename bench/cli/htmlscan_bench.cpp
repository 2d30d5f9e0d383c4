// `ardvane-scan --html --file` beside what a user would run instead, on a
// real-looking page of 50 MB that this benchmark makes (bench/support's
// realistic page): `hxwls` (html-xml-utils) and `pup 'a attr{href}'`, the
// rule mode `ardvane-scan --file`, and `cat FILE > /dev/null` as the floor
// (reading the bytes and nothing else), in interleaved rounds. It prints the
// links each lists (and why their counts differ), the seconds (median,
// min-max), GB/s, each one's time over --html's in the same round, the
// processor time and that ratio again, and the peak memory; then --html and the rule mode at 1, 10
// and 100 MB beside cat, with the growth of the time for every ten times the size; then the goals
// and whether the figures meet them.
//
// The peers take seconds where --html takes milliseconds: one that needs
// more than half a minute for the page runs in two rounds only, and says so.
// ARDVANE_BENCH_SCANNER names another build of ardvane-scan to measure;
// ARDVANE_BENCH_ROUNDS sets the rounds (at least 5).

#include "bench/support/childrun.h"
#include "bench/support/realpage.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace ardvane::bench;

namespace {

constexpr std::size_t kMB = 1000000;
constexpr std::size_t kPeerPageMB = 50;
const std::size_t kGrowthSizes[] = {1, 10, 100};
// A peer slower than this on the page runs in kSlowRounds rounds only.
constexpr double kSlowSeconds = 30;
constexpr int kSlowRounds = 2;

// The goals, as ratios measured in the same run.
constexpr double kGoalGBps = 1.0;
constexpr double kGoalOverHxwls = 20;
constexpr double kGoalOverPup = 50;
constexpr double kGoalGrowth = 12;

std::string scanner()
{
    const char *other = std::getenv("ARDVANE_BENCH_SCANNER");
    return other != nullptr && *other != '\0' ? other : ARDVANE_SCAN_PROGRAM;
}

// The programs measured on the page, in the order of `all` in main().
enum ContenderIndex : std::size_t { kHtml, kRule, kCat, kHxwls, kPup };

// One program measured on the page.
struct Contender
{
    std::string name;
    std::vector<std::string> argv;
    // For a peer that may be missing: the program to look for in PATH and
    // the package that brings it.
    std::string program;
    const char *package = nullptr;
    // Peers report a page's oddities with a status of their own (hxwls exits
    // with 1 after mending bad HTML): only a program that did not run fails.
    bool anyStatus = false;
    bool present = true;
    int rounds = 0;
    std::vector<double> seconds;
    std::vector<double> cpu;
    long peakKiB = 0;
    bool failed = false;
};

// A peer is named with its program and the package that brings it.
Contender contender(const std::string &name, std::vector<std::string> argv,
                    const char *program = nullptr, const char *package = nullptr)
{
    Contender c;
    c.name = name;
    c.argv = std::move(argv);
    c.program = program != nullptr ? program : "";
    c.package = package;
    c.anyStatus = package != nullptr;
    return c;
}

bool ranWell(const ChildRun &run, bool anyStatus)
{
    if (anyStatus)
        return run.status != -1 && WIFEXITED(run.status) && WEXITSTATUS(run.status) < 126;
    return run.ok();
}

// The lines of a program's output.
std::vector<std::string_view> linesOf(const std::string &text)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(text.data() + at, end - at);
        at = end + 1;
    }
    return lines;
}

// How many items of `longer` are left over when every item of `shorter` is
// found in it in the same order; -1 when they are not all there.
long leftOver(const std::vector<std::string_view> &shorter,
              const std::vector<std::string_view> &longer)
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < longer.size() && found < shorter.size(); ++i) {
        if (longer[i] == shorter[found])
            ++found;
    }
    return found == shorter.size() ? long(longer.size() - shorter.size()) : -1;
}

const char *sameOrNot(bool same)
{
    return same ? "yes" : "NO: compare the lists";
}

// What each program lists on the page beside what the page holds, target by
// target, and why the lists differ.
void printCounts(const std::string &path, const std::vector<Contender> &all,
                 const RealisticPageCounts &page)
{
    const long links = long(page.anchors + page.areas);
    std::string htmlOut;
    RunChild(all[kHtml].argv, Output::Keep, &htmlOut);
    const std::vector<std::string_view> html = linesOf(htmlOut);
    std::printf("\nthe %zu MB page holds %ld links (%zu a, %zu area), and %zu \"<a href\" inside "
                "script and style text and %zu inside comments, which are no links\n",
                kPeerPageMB, links, page.anchors, page.areas, page.inScriptsAndStyles,
                page.inComments);
    std::printf("  %-26s %8zu  all the links and nothing else: %s\n", "ardvane-scan --html",
                html.size(), sameOrNot(long(html.size()) == links));
    std::printf("  %-26s %8zu  only those written <a href=\"...\">, as the rule says\n",
                "ardvane-scan (rule mode)", RunChild(all[kRule].argv, Output::Count).outputLines);
    if (all[kHxwls].present) {
        // -l: "element TAB rel TAB target" for every linking attribute.
        std::string listing;
        RunShell("hxwls -l '" + path + "' 2>/dev/null", Output::Keep, &listing);
        std::vector<std::string_view> anchors;
        const std::vector<std::string_view> rows = linesOf(listing);
        for (const std::string_view row : rows) {
            const std::size_t tab = row.find('\t');
            const std::string_view element = row.substr(0, tab);
            const std::size_t target = row.find('\t', tab + 1);
            if ((element == "a" || element == "area") && target != std::string_view::npos)
                anchors.push_back(row.substr(target + 1));
        }
        std::printf("  %-26s %8zu  every linking attribute: %zu of a and area, the rest of "
                    "link, img and the like (--html lists those with --tags)\n",
                    "hxwls", rows.size(), anchors.size());
        std::printf("  %-26s %8s  --html's targets among its a and area, in order, and the rest "
                    "the \"<a href\" in script and style text, which it reads as markup: %s\n",
                    "", "", sameOrNot(leftOver(html, anchors) == long(page.inScriptsAndStyles)));
    }
    if (all[kPup].present) {
        // -p: the targets as they are, where pup otherwise escapes "&" again.
        std::string listed;
        RunChild({"pup", "-p", "-f", path, "a attr{href}"}, Output::Keep, &listed);
        const std::vector<std::string_view> pup = linesOf(listed);
        std::printf("  %-26s %8zu  the a links only (the selector leaves out area; it writes "
                    "'&' as \"&amp;\" without -p): --html's targets less the area ones, in "
                    "order: %s\n",
                    "pup 'a attr{href}'", pup.size(),
                    sameOrNot(leftOver(pup, html) == long(page.areas)));
    }
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    if (IsSpawnCall(argc, argv))
        return SpawnMain(argc, argv);

    const int rounds = RoundsFromEnvironment(5);
    std::printf("bench_htmlscan: %s --html --file beside hxwls, pup, the rule mode and cat, on a "
                "real-looking page made here; %d interleaved rounds; load average %.2f\n",
                scanner().c_str(), rounds, LoadAverage());
    std::printf("seconds are median (min-max); 'x --html': each one's time over --html's in the "
                "same round; cpu: processor time, user and system (on a busy machine a short run "
                "waits for a core longer than it computes: its cpu figures are the steadier); "
                "peak: the largest resident memory, in MiB and as a multiple of the page\n");

    TemporaryFolder folder;
    const std::string path = folder.file("page.html");
    RealisticPageCounts counts;
    if (!WriteRealisticPage(path, kPeerPageMB * kMB, &counts)) {
        std::printf("cannot write the page in %s\n", folder.path().c_str());
        return 1;
    }
    // In the order of ContenderIndex.
    std::vector<Contender> all = {
        contender("ardvane-scan --html", {scanner(), "--html", "--file", path}),
        contender("ardvane-scan (rule mode)", {scanner(), "--file", path}),
        contender("cat (the floor)", {"cat", path}),
        // hxwls tells every repair of the page on standard error: not ours to show.
        contender("hxwls", {"/bin/sh", "-c", "exec hxwls \"$0\" 2>/dev/null", path}, "hxwls",
                  "html-xml-utils"),
        contender("pup 'a attr{href}'", {"pup", "-f", path, "a attr{href}"}, "pup", "pup"),
    };

    // Not timed: the page into the page cache, each program once to see that
    // it runs and how long it takes.
    RunChild({"cat", path});
    for (Contender &c : all) {
        if (c.package != nullptr && !HaveProgram(c.program)) {
            c.present = false;
            std::printf("%s is missing: no %s row (make bench installs it; or apt-get install "
                        "%s)\n",
                        c.program.c_str(), c.name.c_str(), c.package);
            continue;
        }
        const ChildRun first = RunChild(c.argv);
        if (&c == &all[kHtml] && WIFEXITED(first.status) && WEXITSTATUS(first.status) == 2) {
            // An older build named by ARDVANE_BENCH_SCANNER: a usage error.
            std::printf("this ardvane-scan has no --html: nothing to measure\n");
            return 0;
        }
        if (!ranWell(first, c.anyStatus)) {
            std::printf("%s failed on the page (status %d)\n", c.name.c_str(), first.status);
            c.failed = true;
            continue;
        }
        c.rounds = rounds;
        if (first.seconds > kSlowSeconds) {
            c.rounds = std::min(rounds, kSlowRounds);
            std::printf("%s took %.0f s: %d rounds only\n", c.name.c_str(), first.seconds,
                        c.rounds);
        }
    }
    if (all[kHtml].failed || all[kRule].failed)
        return 1;
    printCounts(path, all, counts);

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            Contender &c = all[(round + k) % all.size()];
            if (round >= c.rounds)
                continue;
            const ChildRun run = RunChild(c.argv);
            c.failed = c.failed || !ranWell(run, c.anyStatus);
            c.seconds.push_back(run.seconds);
            c.cpu.push_back(run.cpuSeconds);
            c.peakKiB = std::max(c.peakKiB, run.peakKiB);
        }
    }
    std::remove(path.c_str());

    const std::vector<double> &html = all[kHtml].seconds;
    const double pageBytes = double(kPeerPageMB * kMB);
    std::printf("\n%-26s %6s  %-26s %6s  %-22s %8s  %-22s %8s %6s\n", "the 50 MB page", "rounds",
                "seconds", "GB/s", "x --html (per round)", "cpu, s", "x --html, cpu", "peak MiB",
                "x page");
    std::vector<Spread> overHtml(all.size()), overHtmlCpu(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Contender &c = all[i];
        if (!c.present || c.seconds.empty()) {
            std::printf("%-26s %s\n", c.name.c_str(), c.present ? "failed" : "missing");
            continue;
        }
        const Spread time = SpreadOf(c.seconds);
        overHtml[i] = SpreadOf(Ratios(c.seconds, html));
        overHtmlCpu[i] = SpreadOf(Ratios(c.cpu, all[kHtml].cpu));
        std::printf("%-26s %6d  %-26s %6.2f  %-22s %8.4f  %-22s %8.1f %5.2fx\n", c.name.c_str(),
                    int(c.seconds.size()), SpreadText(time, "%.4f").c_str(),
                    pageBytes / time.median / 1e9, SpreadText(overHtml[i], "%.2f").c_str(),
                    SpreadOf(c.cpu).median, SpreadText(overHtmlCpu[i], "%.2f").c_str(),
                    c.peakKiB / 1024.0, c.peakKiB * 1024.0 / pageBytes);
    }

    // What the program's start costs, which weighs on the small pages: --html
    // on a page of 4 KB, beside cat on it.
    {
        const std::string tiny = folder.file("tiny.html");
        WriteRealisticPage(tiny, 4000);
        std::vector<double> seconds[2], cpu[2];
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < 2; ++k) {
                const std::size_t which = (std::size_t(round) + k) % 2;
                const ChildRun run = which == 0 ? RunChild({scanner(), "--html", "--file", tiny})
                                                : RunChild({"cat", tiny});
                seconds[which].push_back(run.seconds);
                cpu[which].push_back(run.cpuSeconds);
            }
        }
        std::remove(tiny.c_str());
        std::printf("\nthe start: --html on a page of 4 KB %s s (cpu %.4f s); cat on it %s s "
                    "(cpu %.4f s)\n",
                    SpreadText(SpreadOf(seconds[0]), "%.4f").c_str(), SpreadOf(cpu[0]).median,
                    SpreadText(SpreadOf(seconds[1]), "%.4f").c_str(), SpreadOf(cpu[1]).median);
    }

    // The growth with the size, for --html and the rule mode beside cat.
    std::printf("\n%5s  %-26s %6s %6s %8s %7s  %-26s %6s  %-22s %-7s %s\n", "MB", "--html, s",
                "GB/s", "x10", "cpu, s", "x10 cpu", "rule mode, s", "x10", "cat, s", "x10 cat",
                "peak x page --html/rule");
    double worstGrowth = 0;
    Spread before[3];
    double cpuBefore = 0;
    for (const std::size_t megabytes : kGrowthSizes) {
        const std::string sized = folder.file("sized.html");
        WriteRealisticPage(sized, megabytes * kMB);
        RunChild({"cat", sized});
        const std::vector<std::vector<std::string>> commands = {
            {scanner(), "--html", "--file", sized}, {scanner(), "--file", sized}, {"cat", sized}};
        std::vector<double> seconds[3];
        std::vector<double> htmlCpu;
        long peak[3] = {0, 0, 0};
        bool failed = false;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t which = (std::size_t(round) + k) % 3;
                const ChildRun run = RunChild(commands[which]);
                failed = failed || !run.ok();
                seconds[which].push_back(run.seconds);
                if (which == 0)
                    htmlCpu.push_back(run.cpuSeconds);
                peak[which] = std::max(peak[which], run.peakKiB);
            }
        }
        std::remove(sized.c_str());
        if (failed) {
            std::printf("%5zu  a run failed\n", megabytes);
            return 1;
        }
        Spread now[3];
        char growth[3][16];
        for (int i = 0; i < 3; ++i) {
            now[i] = SpreadOf(seconds[i]);
            if (megabytes == kGrowthSizes[0]) {
                std::snprintf(growth[i], sizeof growth[i], "-");
            } else {
                const double g = now[i].median / before[i].median;
                std::snprintf(growth[i], sizeof growth[i], "%.1f", g);
                if (i == 0)
                    worstGrowth = std::max(worstGrowth, g);
            }
            before[i] = now[i];
        }
        const double bytes = double(megabytes * kMB);
        const double cpu = SpreadOf(htmlCpu).median;
        char cpuGrowth[16] = "-";
        if (megabytes != kGrowthSizes[0] && cpuBefore > 0)
            std::snprintf(cpuGrowth, sizeof cpuGrowth, "%.1f", cpu / cpuBefore);
        cpuBefore = cpu;
        std::printf("%5zu  %-26s %6.2f %6s %8.4f %7s  %-26s %6s  %-22s %-7s %.2fx / %.2fx\n",
                    megabytes, SpreadText(now[0], "%.4f").c_str(), bytes / now[0].median / 1e9,
                    growth[0], cpu, cpuGrowth, SpreadText(now[1], "%.4f").c_str(), growth[1],
                    SpreadText(now[2], "%.4f").c_str(), growth[2], peak[0] * 1024.0 / bytes,
                    peak[1] * 1024.0 / bytes);
    }

    std::printf("\ngoals (load average now %.2f; the verdicts take the time; the cpu figures "
                "come closer to what a quiet machine gives):\n",
                LoadAverage());
    const double gbps = pageBytes / SpreadOf(html).median / 1e9;
    std::printf("  --html at least %.0f GB/s on the 50 MB page: %.2f GB/s (%.2f GB/s of cpu), %s\n",
                kGoalGBps, gbps, pageBytes / SpreadOf(all[kHtml].cpu).median / 1e9,
                verdict(gbps >= kGoalGBps));
    const auto faster = [&](std::size_t i, double goal) {
        if (all[i].present && !all[i].seconds.empty()) {
            std::printf("  at least %.0fx faster than %s: %.1fx (median per round; %.1fx in cpu), "
                        "%s\n",
                        goal, all[i].program.c_str(), overHtml[i].median, overHtmlCpu[i].median,
                        verdict(overHtml[i].median >= goal));
        }
    };
    faster(kHxwls, kGoalOverHxwls);
    faster(kPup, kGoalOverPup);
    std::printf("  peak memory no more than the rule mode's: %.1f MiB against %.1f MiB, %s\n",
                all[kHtml].peakKiB / 1024.0, all[kRule].peakKiB / 1024.0,
                verdict(all[kHtml].peakKiB <= all[kRule].peakKiB));
    std::printf("  each ten times the size at most %.0fx the time: at most %.1fx, %s\n",
                kGoalGrowth, worstGrowth, verdict(worstGrowth <= kGoalGrowth));

    // A peer's trouble is reported above; only the scanner's fails the run.
    return all[kHtml].failed || all[kRule].failed ? 1 : 0;
}
