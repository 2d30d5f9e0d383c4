// The HTML link extractor on the fuzzer's pages, beside html5lib's tokenizer.
//
// Every page must give exactly the finds that tests/html/html5lib_reference.py
// makes of it with html5lib (every row of the link table, with link texts and
// the base href), run as a server in a child process. When that cannot start
// (no python3-html5lib), it says so once and only the properties below are
// checked:
//   - the finds without link texts are those with them, less the texts;
//   - the default scan gives the a and area finds of the full one;
//   - FirstHtmlBaseHref agrees with the scan's base href;
//   - an HtmlLinkStream given the page in pieces (of sizes drawn from the
//     page's bytes, with the usual buffer and with one that must move what
//     waits at every piece) gives the finds and the summary of the whole-page
//     scan;
//   - the scan on two threads, its second part from a point drawn from the
//     page's bytes, gives the finds and the summary of the whole-page scan;
//   - each find's offset is a "<" at or after the previous find's, and its
//     line is one more than the line ends before it (counted plainly here).
//
// ARDVANE_HTML5LIB_PYTHON names the python to run the reference with
// (default /usr/bin/python3, whose packages hold Debian's html5lib).

#include "core/base/fileio.h"
#include "core/html/htmllinks.h"
#include "core/html/htmllinkstream.h"
#include "core/html/parallelscan.h"
#include "fuzz/fuzzcheck.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace {

using ardvane::fuzz::check;
using namespace ardvane;

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct Find
{
    std::string line; // as the reference prints it
    std::string tag;
    std::size_t offset;
    std::size_t lineNumber;
};

struct Scan
{
    std::vector<Find> finds;
    std::optional<std::string> base;

    // The reference's form: a line per find, the base, the count.
    std::string text() const
    {
        std::string out;
        for (const Find &find : finds)
            out += find.line + "\n";
        if (base)
            out += "base " + hex(*base) + "\n";
        return out + "end " + std::to_string(finds.size());
    }
};

// A find as the reference prints it.
std::string findLine(const HtmlLink &link)
{
    return "link " + std::string(link.tag) + " " + std::string(link.attribute) + " " +
           std::to_string(link.line) + " " + hex(link.target) + " " +
           (link.text ? hex(*link.text) : std::string("-"));
}

Scan scan(std::string_view page, const HtmlLinkOptions &options)
{
    Scan result;
    const HtmlScanSummary summary = ScanHtmlLinks(page, options, [&](const HtmlLink &link) {
        result.finds.push_back(Find{findLine(link), std::string(link.tag), link.offset, link.line});
    });
    check(summary.links == result.finds.size(), "the summary counts the handler's calls");
    result.base = summary.baseHref;
    return result;
}

// Gives `page` to an HtmlLinkStream in pieces of 1 to `largest` bytes, their
// sizes drawn from `seed`, and checks its finds against `whole`'s.
void checkStreamed(std::string_view page, const HtmlLinkOptions &options, const Scan &whole,
                   std::uint32_t seed, std::size_t largest, std::size_t bufferSize)
{
    std::size_t count = 0;
    HtmlLinkStream stream(
        options,
        [&](const HtmlLink &link) {
            check(count < whole.finds.size(), "a stream finds no more than the whole page");
            const Find &expected = whole.finds[count++];
            check(expected.line == findLine(link), "a stream's find is the whole page's");
            check(expected.offset == link.offset, "a stream's find has the whole page's offset");
        },
        bufferSize);
    std::minstd_rand random(seed);
    std::uniform_int_distribution<std::size_t> pieceSize(1, largest);
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t size = std::min(pieceSize(random), page.size() - at);
        const std::span<char> space = stream.Space(size);
        check(space.size() >= size, "a stream gives the room asked for");
        std::copy_n(page.data() + at, size, space.data());
        stream.Commit(size);
        at += size;
    }
    const HtmlScanSummary summary = stream.Finish();
    check(count == whole.finds.size() && summary.links == count,
          "a stream finds as many as the whole page");
    check(summary.baseHref == whole.base, "a stream finds the whole page's base href");
}

// The html5lib reference as a child process, pages and answers framed by a
// 4-byte big-endian length.
class Reference
{
public:
    Reference()
    {
        signal(SIGPIPE, SIG_IGN); // a reference that died shows as a failed write
        const char *python = std::getenv("ARDVANE_HTML5LIB_PYTHON");
        if (python == nullptr)
            python = "/usr/bin/python3";
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char *const argv[] = {const_cast<char *>(python),
                              const_cast<char *>(ARDVANE_HTML_REFERENCE),
                              const_cast<char *>("--serve"), nullptr};
        const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        std::string answer;
        if (spawned != 0 || !ask("", answer) || answer != "end 0") {
            std::fprintf(stderr,
                         "htmllinks fuzz: the html5lib reference (%s %s) did not start; "
                         "checking the properties only\n",
                         python, ARDVANE_HTML_REFERENCE);
            m_ready = false;
            return;
        }
        m_ready = true;
    }

    bool ready() const { return m_ready; }

    // Sends `page`, reads the answer; false when the child is gone.
    bool ask(std::string_view page, std::string &answer)
    {
        std::string frame = lengthBytes(page.size());
        frame.append(page);
        if (WriteAll(m_in, frame) != 0)
            return false;
        std::string head(4, '\0');
        if (!readAll(head))
            return false;
        std::size_t length = 0;
        for (const char c : head)
            length = (length << 8) | static_cast<unsigned char>(c);
        answer.assign(length, '\0');
        return readAll(answer);
    }

private:
    static std::string lengthBytes(std::size_t n)
    {
        std::string bytes(4, '\0');
        for (int i = 3; i >= 0; --i, n >>= 8)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xFF);
        return bytes;
    }

    bool readAll(std::string &bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = read(m_out, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) // libFuzzer's timer signal
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ready = false;
};

// Line ends before `offset`, counted one byte at a time.
std::size_t plainLineOf(std::string_view page, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (page[i] == '\n' || (page[i] == '\r' && (i + 1 == page.size() || page[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Scans `page` on two threads, the second part from `split` on, and checks
// its finds against `whole`'s, made with the same `options`.
void checkParallel(std::string_view page, const HtmlLinkOptions &options, const Scan &whole,
                   std::uint64_t split)
{
    ParallelScanTuning tuning;
    tuning.minimumSize = 0;
    tuning.split = split;
    tuning.pieceSize = 1 + split % 8;
    const HtmlPageReader read = [page](std::span<char> into, std::uint64_t offset) {
        if (offset >= page.size())
            return std::size_t{0};
        const std::size_t count = std::min<std::size_t>(into.size(), page.size() - offset);
        std::copy_n(page.data() + offset, count, into.data());
        return count;
    };
    std::size_t count = 0;
    const ParallelScanResult result = ScanHtmlLinksInParallel(
        read, page.size(), options,
        [&](const HtmlLink &link) {
            check(count < whole.finds.size(), "the scan in two parts finds no more");
            const Find &expected = whole.finds[count++];
            check(expected.line == findLine(link), "a find in two parts is the whole page's");
            check(expected.offset == link.offset, "a find in two parts has the page's offset");
        },
        tuning);
    check(count == whole.finds.size() && result.summary.links == count,
          "the scan in two parts finds as many as the whole page");
    check(result.summary.baseHref == whole.base, "the scan in two parts finds the base href");
    check(result.pageBytes == page.size(), "the scan in two parts reads the whole page");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Reference reference;
    const std::string_view page(reinterpret_cast<const char *>(data), size);

    HtmlLinkOptions options;
    options.selection = HtmlLinkSelection::All();
    options.linkText = true;
    const Scan full = scan(page, options);

    std::size_t previous = 0;
    for (const Find &find : full.finds) {
        check(find.offset >= previous, "finds come in the order of their tags");
        check(find.offset < size && page[find.offset] == '<', "a find's offset is its tag's \"<\"");
        check(find.lineNumber == plainLineOf(page, find.offset),
              "a find's line is that of its tag");
        previous = find.offset;
    }

    options.linkText = false;
    const Scan noTexts = scan(page, options);
    check(noTexts.finds.size() == full.finds.size(), "link texts change no find");
    for (std::size_t i = 0; i < full.finds.size(); ++i) {
        const std::string &with = full.finds[i].line;
        const std::string &without = noTexts.finds[i].line;
        check(without.substr(0, without.size() - 1) == with.substr(0, without.size() - 1) &&
                  without.back() == '-',
              "link texts change no find");
    }

    std::uint32_t seed = 2166136261u; // FNV-1a of the page: the same cuts for the same page
    for (const char c : page)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    checkStreamed(page, options, noTexts, seed, 1, HtmlLinkStream::kBufferSize);
    checkStreamed(page, options, noTexts, seed, 8, 1);
    checkStreamed(page, options, noTexts, seed + 1, std::max<std::size_t>(size, 1), 1);

    HtmlLinkOptions noLines = options;
    noLines.lineNumbers = false;
    checkParallel(page, noLines, scan(page, noLines), size == 0 ? 0 : seed % (size + 1));

    const Scan defaults = scan(page, HtmlLinkOptions{});
    std::vector<std::string> anchors;
    for (const Find &find : noTexts.finds) {
        if (find.tag == "a" || find.tag == "area")
            anchors.push_back(find.line);
    }
    check(defaults.finds.size() == anchors.size(), "the default scan gives the a and area finds");
    for (std::size_t i = 0; i < anchors.size(); ++i)
        check(defaults.finds[i].line == anchors[i], "the default scan gives the a and area finds");
    check(defaults.base == full.base && FirstHtmlBaseHref(page) == full.base,
          "every way to the base href agrees");

    if (reference.ready()) {
        std::string expected;
        check(reference.ask(page, expected), "the html5lib reference answers");
        const std::string got = full.text();
        if (got != expected) {
            std::fprintf(stderr, "html5lib:\n%s\nscan:\n%s\n", expected.c_str(), got.c_str());
            check(false, "the scan agrees with html5lib's tokenizer");
        }
    }
    return 0;
}
