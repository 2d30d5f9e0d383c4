// Figures for the HTML link extractor, each beside a memchr pass over the
// same bytes measured in the same run: a realistic page of 64 MB (with and
// without link texts and the extra tags), the same kind of page at 1, 10 and
// 100 MB to show that time grows with size alone, pages of the shapes that
// make a careless tokenizer slow, and the memory a scan takes beyond the page.
// Then pages given in small pieces to the link stream, and a page of 50 MB in
// a file (in the page cache): mapped fresh and scanned whole, beside read in
// pieces into an HtmlLinkStream.

#include "bench/support/besttime.h"
#include "bench/support/realpage.h"

#include "core/html/htmllinks.h"
#include "core/html/htmllinkstream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace ardvane;

namespace {

constexpr std::size_t kMegabyte = 1u << 20;
constexpr std::size_t kRealisticSize = 64 * kMegabyte;
constexpr std::size_t kShapeSize = 32 * kMegabyte;
constexpr int kRepeats = 3; // best of

// Seconds of the fastest of kRepeats runs.
double bestSeconds(const std::function<void()> &work, int repeats = kRepeats)
{
    return ardvane::bench::bestSeconds(work, repeats);
}

double mbPerSecond(std::size_t bytes, double seconds)
{
    return static_cast<double>(bytes) / seconds / 1e6;
}

std::string repeated(const std::string &piece, std::size_t size)
{
    std::string page;
    page.reserve(size + piece.size());
    while (page.size() < size)
        page += piece;
    page.resize(size);
    return page;
}

double memchrSeconds(const std::string &page)
{
    volatile std::size_t sink = 0;
    return bestSeconds([&] {
        const void *hit = std::memchr(page.data(), '\x01', page.size());
        sink = sink + (hit != nullptr);
    });
}

double scanSeconds(const std::string &page, const HtmlLinkOptions &options, std::size_t &finds)
{
    std::size_t count = 0;
    volatile std::size_t bytes = 0; // every target is looked at, as a consumer would
    const double seconds = bestSeconds([&] {
        count = 0;
        ScanHtmlLinks(page, options, [&](const HtmlLink &link) {
            ++count;
            bytes = bytes + link.target.size();
        });
    });
    finds = count;
    return seconds;
}

void benchPage(const char *name, const std::string &page, const HtmlLinkOptions &options = {})
{
    std::size_t finds = 0;
    const double scan = scanSeconds(page, options, finds);
    const double reference = memchrSeconds(page);
    std::printf("%-30s %4zu MB, %9zu finds: %7.0f MB/s  (memchr %6.0f MB/s, %5.1f%%)\n", name,
                page.size() / kMegabyte, finds, mbPerSecond(page.size(), scan),
                mbPerSecond(page.size(), reference), 100.0 * reference / scan);
}

// The page given to an HtmlLinkStream in pieces of 4 KB: a construct that
// no piece decides must not be read again at every piece, so the speed stays
// near that of the whole-page scan.
void benchStreamed(const char *name, const std::string &page)
{
    constexpr std::size_t kPiece = 4096;
    std::size_t finds = 0;
    const double seconds = bestSeconds([&] {
        HtmlLinkStream stream({}, [](const HtmlLink &) {});
        for (std::size_t at = 0; at < page.size(); at += kPiece)
            stream.Feed(std::string_view(page).substr(at, kPiece));
        finds = stream.Finish().links;
    });
    std::printf("%-30s %4zu MB, %9zu finds: %7.0f MB/s  (streamed in 4 KB pieces)\n", name,
                page.size() / kMegabyte, finds, mbPerSecond(page.size(), seconds));
}

std::size_t statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::strlen(field)));
    }
    return 0;
}

// The peak resident memory during a scan beyond what was resident before it
// (the page included); the peak is reset through /proc/self/clear_refs.
void benchMemory(const std::string &page)
{
    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    options.linkText = true;
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusKb("VmRSS:");
    std::size_t finds = 0;
    ScanHtmlLinks(page, options, [&](const HtmlLink &) { ++finds; });
    const std::size_t peak = statusKb("VmHWM:");
    std::printf("memory beyond the page during a scan (%zu MB, all tags, link texts): %zu KB\n",
                page.size() / kMegabyte, peak > before ? peak - before : 0);
}

// A 50 MB page in a file: the scan of a fresh mapping of it (what touching
// the mapped pages costs included) beside the stream that reads it in pieces
// into its own small buffer, and the memory each takes beyond what was
// resident before.
void benchFile()
{
    std::string folder = (std::filesystem::temp_directory_path() / "htmlbench.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::printf("file: no temporary folder\n");
        return;
    }
    const std::string path = folder + "/page.html";
    const std::size_t size = 50 * kMegabyte;
    if (!bench::WriteRealisticPage(path, size)) {
        std::printf("file: cannot write %s\n", path.c_str());
        std::filesystem::remove_all(folder);
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("file: cannot open %s\n", path.c_str());
        std::filesystem::remove_all(folder);
        return;
    }
    std::size_t mappedFinds = 0;
    const double mapped = bestSeconds([&] {
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED)
            return;
        mappedFinds = ScanHtmlLinks(std::string_view(static_cast<const char *>(map), size), {},
                                    [](const HtmlLink &) {})
                          .links;
        ::munmap(map, size);
    });
    std::size_t streamedFinds = 0;
    const double streamed = bestSeconds([&] {
        ::lseek(fd, 0, SEEK_SET);
        streamedFinds = ScanHtmlLinksFrom(fd, {}, [](const HtmlLink &) {}).links;
    });
    std::printf("file of %zu MB, mapped and scanned whole: %7.0f MB/s, %zu finds\n",
                size / kMegabyte, mbPerSecond(size, mapped), mappedFinds);
    std::printf("file of %zu MB, read in pieces (stream):  %7.0f MB/s, %zu finds\n",
                size / kMegabyte, mbPerSecond(size, streamed), streamedFinds);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusKb("VmRSS:");
    ::lseek(fd, 0, SEEK_SET);
    ScanHtmlLinksFrom(fd, {}, [](const HtmlLink &) {});
    const std::size_t peak = statusKb("VmHWM:");
    std::printf("memory beyond what was resident during the stream: %zu KB\n",
                peak > before ? peak - before : 0);
    ::close(fd);
    std::filesystem::remove_all(folder);
}

} // namespace

int main()
{
    std::printf("HTML link extractor (best of %d; %% = share of memchr's speed)\n", kRepeats);
    {
        const std::string page = bench::RealisticPage(kRealisticSize);
        benchPage("realistic", page);
        HtmlLinkOptions all;
        all.selection = HtmlLinkSelection::All();
        benchPage("realistic, all tags", page, all);
        all.linkText = true;
        benchPage("realistic, all tags + texts", page, all);
        benchMemory(page);
    }
    for (const std::size_t megabytes : {1, 10, 100}) {
        const std::string page = bench::RealisticPage(megabytes * kMegabyte);
        const std::string name = "realistic " + std::to_string(megabytes) + " MB";
        benchPage(name.c_str(), page);
    }
    benchPage("all '<'", std::string(kShapeSize, '<'));
    benchPage("tiny tags <a href=x>", repeated("<a href=x>", kShapeSize));
    benchPage("tiny tags <b>", repeated("<b>", kShapeSize));
    benchPage("unclosed comment", "<!--" + repeated("- > -- <a href=x>", kShapeSize));
    benchPage("unclosed script", "<script>" + repeated("</scrip <!-- <script> -->", kShapeSize));
    benchPage("huge attribute value", "<a href=\"" + repeated("x&amp;", kShapeSize) + "\">");
    benchPage("unclosed tag", "<a " + repeated("b=c ", kShapeSize));
    {
        HtmlLinkOptions texts;
        texts.linkText = true;
        benchPage("unclosed anchors + texts", repeated("<a href=x>text ", kShapeSize), texts);
    }
    benchStreamed("realistic", bench::RealisticPage(kShapeSize));
    benchStreamed("all '<'", std::string(kShapeSize, '<'));
    benchStreamed("unclosed comment", "<!--" + repeated("- > -- <a href=x>", kShapeSize));
    benchStreamed("unclosed script",
                  "<script>" + repeated("</scrip <!-- <script> -->", kShapeSize));
    benchStreamed("huge attribute value", "<a href=\"" + repeated("x&amp;", kShapeSize) + "\">");
    benchStreamed("unclosed tag", "<a " + repeated("b=c ", kShapeSize));
    benchFile();
    return 0;
}
