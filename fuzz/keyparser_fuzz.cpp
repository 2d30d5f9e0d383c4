// The key parser with rules and text from the fuzzer: every value mode, tag
// rules and plain ones, under three sets of case tables. Its finds must agree
// with a plain reference written here from the rules of the search (the
// smallest position >= From, first character by its lower-case form, the rest
// equal or equal to the swapped-case form, compared byte by byte), and every
// event must report the text that its rule's value mode names, worked out
// here from the text itself rather than from the find's record.
//
// The same text analysed as it arrives, in pieces of sizes drawn from the
// input, must give the same events and records as the whole text, from a
// source that lets the released bytes go (the rest moves to a new block, so
// that the sanitizers catch a read of a released byte or a view kept across
// More()) and that may hold the reports back for a number of finds.
//
// Input: [head] then per rule [mode] [start length] [start...] [end length]
// [end...], then [cut] [hold], then the text.
//   head bits 0-1: case tables (C locale, Latin-1 letters, pairs outside
//                  the vector search's fold)
//   head bits 2-3: number of rules less one
//   mode:          value mode ((mode & 7) % 5; 4 stands for an undefined mode),
//                  bit 3 makes a tag rule (">" appended to the start text)
//   cut bits 0-2:  the largest piece (1, 2, 3, 8, 32, 200, 1000 or 4096
//                  bytes); each piece's size also depends on bits 3-6 and on
//                  the byte it starts with
//   cut bit 7:     the source shares its held bytes with the handlers
//   hold bits 0-6: the number of finds whose reports the source holds back
//   hold bit 7:    the source never lets the reports go: asked to be sure,
//                  it gives up, and no find may be seen

#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "core/parser/htmlkeyparser.h"
#include "core/parser/textsource.h"
#include "fuzz/fuzzcheck.h"
#include "tests/support/searchtables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ardvane::fuzz::check;
using namespace ardvane;

const CaseTables &tablesNumbered(int which)
{
    static const CaseTables cLocale = testing::caseTablesWithPairs({});
    static const CaseTables latinOne = [] {
        std::vector<std::pair<int, int>> pairs;
        for (int c = 0xC0; c <= 0xDE; ++c) {
            if (c != 0xD7)
                pairs.emplace_back(c, c + 0x20);
        }
        return testing::caseTablesWithPairs(pairs);
    }();
    static const CaseTables outsideTheFold =
        testing::caseTablesWithPairs({{0xA1, 0xB1}, {0xC0, 0x80}});
    switch (which) {
    case 1:
        return latinOne;
    case 2:
    case 3:
        return outsideTheFold;
    default:
        return cLocale;
    }
}

// The plain search: positions from 1, 0 for none.
std::int64_t referenceFind(std::string_view pattern, std::string_view text, std::int64_t from)
{
    const CaseTables &t = caseTables();
    if (pattern.empty() || text.empty() || from < 1)
        return 0;
    const auto n = static_cast<std::int64_t>(text.size());
    const auto m = static_cast<std::int64_t>(pattern.size());
    for (std::int64_t p = from; p + m - 1 <= n; ++p) {
        const auto at = [&](std::int64_t i) { return static_cast<std::uint8_t>(text[i - 1]); };
        if (t.lower[static_cast<std::uint8_t>(pattern[0])] != t.lower[at(p)])
            continue;
        bool match = true;
        for (std::int64_t k = m - 1; k >= 1 && match; --k) {
            const auto c = at(p + k);
            const auto want = static_cast<std::uint8_t>(pattern[k]);
            match = want == c || want == t.swapped[c];
        }
        if (match)
            return p;
    }
    return 0;
}

struct Rule
{
    std::string start;
    std::string end;
    int mode;
};

bool isTagRule(const Rule &rule)
{
    return rule.start.size() > 2 && rule.start.back() == '>';
}

// The finds of every rule, rule by rule, as the analysis makes them.
std::vector<TTagInfo> referenceFinds(const std::vector<Rule> &rules, std::string_view text)
{
    std::vector<TTagInfo> finds;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Rule &rule = rules[i];
        const bool tag = isTagRule(rule);
        const std::string_view pattern =
            tag ? std::string_view(rule.start).substr(0, rule.start.size() - 1) : rule.start;
        const auto startLength = static_cast<std::int64_t>(rule.start.size());
        for (std::int64_t from = 1;;) {
            const std::int64_t p = referenceFind(pattern, text, from);
            if (p == 0)
                break;
            const std::int64_t e = referenceFind(rule.end, text, p);
            const std::int64_t afterStart = tag ? referenceFind(">", text, p) + 1 : p + startLength;
            std::int64_t valueStart = 0;
            std::int64_t valueEnd = 0;
            switch (rule.mode) {
            case 0:
                valueStart = afterStart;
                valueEnd = e;
                break;
            case 1:
                valueStart = 1;
                valueEnd = p;
                break;
            case 2:
                valueStart = afterStart;
                valueEnd = static_cast<std::int64_t>(text.size());
                break;
            case 3: {
                const std::size_t lf = text.find('\n', static_cast<std::size_t>(p - 1));
                valueStart = p;
                valueEnd = lf == std::string_view::npos ? 0 : static_cast<std::int64_t>(lf) + 1;
                break;
            }
            default:
                break;
            }
            finds.push_back(TTagInfo{static_cast<std::int32_t>(p),
                                     static_cast<std::int32_t>(e + std::int64_t(rule.end.size())),
                                     static_cast<std::int32_t>(valueStart),
                                     static_cast<std::int32_t>(valueEnd),
                                     static_cast<std::int32_t>(i)});
            from = p + startLength;
        }
    }
    return finds;
}

// The position (counted from 1) just after the start text of a find at `p`:
// after the whole start text, or for a tag rule after the first ">" at or
// after p, and 1 when the text has no such ">".
std::int64_t afterStartText(const Rule &rule, std::string_view text, std::int64_t p)
{
    if (!isTagRule(rule))
        return p + static_cast<std::int64_t>(rule.start.size());
    return referenceFind(">", text, p) + 1;
}

// The text from index `from` up to, not including, index `to` (both counted
// from 0); nothing when `to` is not past `from`.
std::string_view stretch(std::string_view text, std::int64_t from, std::int64_t to)
{
    if (to <= from)
        return {};
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// What a find of `rule` at `p` reports, worked out from its value mode and the
// text alone:
//   0: the text after the start text up to the end text's match, searched
//      from p (nothing when there is none, or when it begins sooner);
//   1: all the text before the start text;
//   2: the text after the start text up to the end, less its last character;
//   3: the start text and the rest of its line up to its LF (nothing when
//      no LF follows);
// and nothing for a mode outside these, which this parser chose.
std::string_view expectedResults(const Rule &rule, std::string_view text, std::int64_t p)
{
    const auto length = static_cast<std::int64_t>(text.size());
    switch (rule.mode) {
    case 0: {
        const std::int64_t endText = referenceFind(rule.end, text, p);
        if (endText == 0)
            return {};
        return stretch(text, afterStartText(rule, text, p) - 1, endText - 1);
    }
    case 1:
        return stretch(text, 0, p - 1);
    case 2:
        return stretch(text, afterStartText(rule, text, p) - 1, length - 1);
    case 3: {
        const std::size_t lineFeed = text.find('\n', static_cast<std::size_t>(p - 1));
        if (lineFeed == std::string_view::npos)
            return {};
        return stretch(text, p - 1, static_cast<std::int64_t>(lineFeed));
    }
    default:
        return {};
    }
}

// The start tag of a tag rule's find at `p`, from its "<" up to, not
// including, its closing ">": the text the attributes come from. Only the
// modes whose value follows the tag (0 and 2) have one, and only when the
// tag is closed.
std::string_view expectedTagText(const Rule &rule, std::string_view text, std::int64_t p)
{
    if (!isTagRule(rule) || (rule.mode != 0 && rule.mode != 2))
        return {};
    const std::int64_t close = referenceFind(">", text, p);
    if (close == 0)
        return {};
    return stretch(text, p - 1, close - 1);
}

auto orderKey(const TTagInfo &r)
{
    return std::tie(r.StartPos, r.RuleIndex, r.EndPos, r.ValueStart, r.ValueEnd);
}

// Reads a length-prefixed piece; empty when the input has run out.
std::string takePiece(const std::uint8_t *&data, std::size_t &size, std::size_t maxLength)
{
    if (size == 0)
        return {};
    std::size_t length = data[0] % (maxLength + 1);
    ++data;
    --size;
    length = std::min(length, size);
    std::string piece(reinterpret_cast<const char *>(data), length);
    data += length;
    size -= length;
    return piece;
}

struct Event
{
    std::string key;
    std::string results;
    std::string resultsEx;
    TTagInfo record;
    std::vector<std::string> attributes;
    bool sawWholeText;
};

// What the handlers of an analysis of the whole text and of the same text in
// pieces must both see of a find (the text a find is shown in differs).
bool sameFind(const Event &a, const Event &b)
{
    return a.key == b.key && a.results == b.results && a.resultsEx == b.resultsEx &&
           a.record == b.record && a.attributes == b.attributes;
}

// Thrown by a source whose finds are never to be reported.
struct GaveUp
{
};

// Hands the text out in pieces and really lets the released bytes go: each
// More() copies what is still held to a new block, so a view kept across it
// points at freed memory (unless the source shares its blocks, and the
// parser's AnalysedText() keeps one alive). Holds the reports back for the
// first finds.
class PieceSource : public TextSource
{
public:
    PieceSource(std::string_view text, std::uint8_t cut, std::uint8_t hold)
        : m_text(text), m_largest(kLargestPieces[cut & 7]), m_seed((cut >> 3) & 15),
          m_shares((cut & 0x80) != 0), m_holdFor(hold & 0x7F), m_givesUp((hold & 0x80) != 0)
    {}

    std::string_view Held() const override { return *m_held; }
    std::size_t First() const override { return m_first; }
    bool More() override
    {
        check(!m_waited, "the parser waits for the source's word only at the end of its searches");
        if (m_read == m_text.size())
            return false;
        const auto startsWith = static_cast<std::uint8_t>(m_text[m_read]);
        const std::size_t size = 1 + (m_seed * 131 + m_pieces * 29 + startsWith) % m_largest;
        const std::size_t take = std::min(size, m_text.size() - m_read);
        auto next = std::make_shared<std::string>(m_held->substr(m_released - m_first));
        next->append(m_text.substr(m_read, take));
        m_first = m_released;
        m_held = std::move(next);
        m_read += take;
        ++m_pieces;
        return true;
    }
    void Release(std::size_t offset) override
    {
        check(offset >= m_released, "the offsets released only grow");
        check(offset <= m_read, "no byte is released before it has come");
        m_released = offset;
    }
    // No to the first m_holdFor questions (the parser asks at each find until
    // it hears yes), then yes; a source that gives up says no until it is
    // asked to be sure, and then throws.
    bool ReportsNow(bool wait) override
    {
        if (wait) {
            // Pages this short never fill the parser's store of held-back
            // finds: it asks to be sure only once its searches are over.
            m_waited = true;
            if (m_givesUp)
                throw GaveUp{};
            m_reports = true;
        } else if (!m_reports && !m_givesUp && m_asked++ >= m_holdFor) {
            m_reports = true;
        }
        return m_reports;
    }
    SharedText Shared() const override
    {
        return m_shares ? SharedText::Within(m_held, *m_held) : SharedText();
    }

    bool Reports() const { return m_reports; }
    bool Shares() const { return m_shares; }
    bool GivesUp() const { return m_givesUp; }

private:
    static constexpr std::size_t kLargestPieces[8] = {1, 2, 3, 8, 32, 200, 1000, 4096};

    std::string_view m_text;
    std::size_t m_largest;
    std::size_t m_seed;
    bool m_shares;
    std::size_t m_holdFor;
    bool m_givesUp;
    std::shared_ptr<const std::string> m_held = std::make_shared<const std::string>();
    std::size_t m_first = 0;
    std::size_t m_released = 0;
    std::size_t m_read = 0;
    std::size_t m_pieces = 0;
    std::size_t m_asked = 0;
    bool m_reports = false;
    bool m_waited = false;
};

// Analyses `text` as it arrives from a PieceSource and checks that the
// handlers see what they saw of the whole text (`whole`), and that the
// records kept are the whole text's (`kept`).
void checkStreamed(const TStringList &lines, std::string_view text, std::uint8_t cut,
                   std::uint8_t hold, const std::vector<Event> &whole, const TTagInfoList &kept)
{
    PieceSource source(text, cut, hold);
    THTMLKeyParser parser;
    parser.SetKeepFinds(true);
    parser.SetParser(lines);
    std::vector<Event> events;
    parser.SetOnKeyFound([&](THTMLKeyParser *sender, const std::string &key,
                             std::string_view results, std::string_view original) {
        check(source.Reports(), "no find is reported while the source holds them back");
        const std::string_view held = source.Held();
        check(original.data() == held.data() && original.size() == held.size(),
              "OriginalLine is the bytes the source holds");
        check(results.empty() ||
                  (results.data() >= original.data() &&
                   results.data() + results.size() <= original.data() + original.size()),
              "Results lies inside OriginalLine");
        const SharedText &shared = sender->AnalysedText();
        if (source.Shares())
            check(shared.data.get() == held.data() && shared.size == held.size(),
                  "AnalysedText is what the source shares");
        else
            check(!shared, "AnalysedText is empty when the source shares nothing");
        events.push_back(Event{key, std::string(results), {}, {}, {}, false});
    });
    parser.SetOnKeyFoundEx([&](THTMLKeyParser *sender, const std::string &key,
                               std::string_view results, std::string_view, const TTagInfo &record,
                               const TStringList &attributes) {
        check(!events.empty() && events.back().key == key, "both events of a find come together");
        events.back().resultsEx = std::string(results);
        events.back().record = record;
        events.back().attributes = attributes.Lines();
        const TTagInfoList &soFar = sender->TagInfos();
        check(soFar.Count() == static_cast<int>(events.size()) &&
                  soFar.Items(soFar.Count() - 1) == record,
              "the records kept are the finds reported so far");
    });
    try {
        parser.AnalyseStream(source);
    } catch (const GaveUp &) {
        check(source.GivesUp(), "only the source's own failure ends the analysis");
        check(events.empty() && parser.TagInfos().Count() == 0,
              "no find is seen when the source never lets them go");
        return;
    }
    check(!source.GivesUp() || whole.empty(),
          "a source that gives up ends an analysis that has finds");
    check(std::equal(events.begin(), events.end(), whole.begin(), whole.end(), sameFind),
          "the text in pieces gives the whole text's events");
    check(std::equal(parser.TagInfos().begin(), parser.TagInfos().end(), kept.begin(), kept.end()),
          "the text in pieces keeps the whole text's records");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t head = data[0];
    ++data;
    --size;
    SetCaseTables(tablesNumbered(head & 3));
    const int ruleCount = 1 + ((head >> 2) & 3);

    std::vector<Rule> rules;
    TStringList lines;
    for (int i = 0; i < ruleCount; ++i) {
        Rule rule;
        const std::uint8_t mode = size > 0 ? data[0] : 0;
        if (size > 0) {
            ++data;
            --size;
        }
        rule.mode = (mode & 7) % 5 == 4 ? 7 : (mode & 7) % 5;
        rule.start = takePiece(data, size, 12);
        if (mode & 8)
            rule.start += '>';
        rule.end = takePiece(data, size, 6);
        rules.push_back(rule);
        lines.Add("k" + std::to_string(i));
        lines.Add(rule.start);
        lines.Add(rule.end);
        lines.Add("-1");
        lines.Add(std::to_string(rule.mode));
    }
    std::uint8_t cut = 0;
    std::uint8_t hold = 0;
    for (std::uint8_t *byte : {&cut, &hold}) {
        if (size > 0) {
            *byte = data[0];
            ++data;
            --size;
        }
    }
    const std::string text(reinterpret_cast<const char *>(data), size);

    // Every search kernel agrees with the plain search, called afresh or
    // prepared for the pattern as the parser prepares its start and end texts.
    for (const Rule &rule : rules) {
        for (const std::string &pattern : {rule.start, rule.end}) {
            for (const std::size_t from : {std::size_t{0}, text.size() / 3, text.size()}) {
                const std::int64_t expected =
                    referenceFind(pattern, text, static_cast<std::int64_t>(from) + 1);
                for (const SearchKernel kernel :
                     {SearchKernel::Portable, SearchKernel::Sse2, SearchKernel::Avx2}) {
                    const std::size_t index = FindNoCaseIndex(kernel, pattern, text, from);
                    const std::int64_t got =
                        index == std::string_view::npos ? 0 : static_cast<std::int64_t>(index) + 1;
                    check(got == expected, "a search kernel disagrees with the plain search");
                    check(NoCaseSearch(kernel, pattern).Find(text, from) == index,
                          "a prepared search disagrees with the plain search");
                }
            }
        }
    }

    THTMLKeyParser parser;
    parser.SetKeepFinds(false); // finds handed on as they come, as a scan has them
    parser.SetParser(lines);
    check(parser.RuleCount() == ruleCount, "one rule per group of five lines");
    std::vector<Event> events;
    parser.SetOnKeyFound([&](THTMLKeyParser *, const std::string &key, std::string_view results,
                             std::string_view original) {
        events.push_back(Event{key,
                               std::string(results),
                               {},
                               {},
                               {},
                               original.data() == text.data() && original.size() == text.size()});
    });
    parser.SetOnKeyFoundEx([&](THTMLKeyParser *, const std::string &key, std::string_view results,
                               std::string_view, const TTagInfo &record,
                               const TStringList &attributes) {
        check(!events.empty() && events.back().key == key, "both events of a find come together");
        events.back().resultsEx = std::string(results);
        events.back().record = record;
        events.back().attributes = attributes.Lines();
    });
    parser.AnalyseText(text);

    std::vector<TTagInfo> expected = referenceFinds(rules, text);
    // The finds as the events reported them, one at a time as found.
    std::vector<TTagInfo> got;
    for (const Event &event : events)
        got.push_back(event.record);
    // A parser that keeps its finds keeps the ones reported, in their order.
    THTMLKeyParser keeping;
    keeping.SetKeepFinds(true);
    keeping.SetParser(lines);
    keeping.AnalyseText(text);
    check(std::equal(got.begin(), got.end(), keeping.TagInfos().begin(), keeping.TagInfos().end()),
          "the finds kept are the finds reported");
    check(got.size() == expected.size(), "as many finds as the plain search makes");
    for (std::size_t i = 1; i < got.size(); ++i)
        check(got[i - 1].StartPos <= got[i].StartPos, "finds are reported in text order");
    // Finds with equal StartPos may come in any rule order.
    const auto byKey = [](const TTagInfo &a, const TTagInfo &b) {
        return orderKey(a) < orderKey(b);
    };
    std::vector<TTagInfo> sortedGot = got;
    std::sort(sortedGot.begin(), sortedGot.end(), byKey);
    std::sort(expected.begin(), expected.end(), byKey);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const TTagInfo &a = sortedGot[i];
        const TTagInfo &b = expected[i];
        check(a.StartPos == b.StartPos && a.EndPos == b.EndPos && a.RuleIndex == b.RuleIndex,
              "a find's position, end and rule agree with the plain search");
        if (rules[static_cast<std::size_t>(b.RuleIndex)].mode <= 3)
            check(a.ValueStart == b.ValueStart && a.ValueEnd == b.ValueEnd,
                  "a find's value bounds follow its value mode");
    }

    check(events.size() == got.size(), "one event per find");
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event &event = events[i];
        const TTagInfo &record = got[i];
        check(event.record == record, "OnKeyFoundEx gets the find's record");
        check(event.key == "k" + std::to_string(record.RuleIndex), "Key is the rule's key");
        check(event.sawWholeText, "OriginalLine is the whole text");
        check(event.results == event.resultsEx, "both events report the same text");
        const Rule &rule = rules[static_cast<std::size_t>(record.RuleIndex)];
        check(event.results == expectedResults(rule, text, record.StartPos),
              "Results is the stretch the value mode names");
        if (!isTagRule(rule)) {
            check(event.attributes.empty(), "only a tag rule has attributes");
            continue;
        }
        const std::string_view tagText = expectedTagText(rule, text, record.StartPos);
        for (const std::string &item : event.attributes)
            check(!item.empty() && tagText.find(item) != std::string_view::npos,
                  "every attribute is a piece of the tag text");
    }
    checkStreamed(lines, text, cut, hold, events, keeping.TagInfos());
    return 0;
}
