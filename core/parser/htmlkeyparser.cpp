#include "core/parser/htmlkeyparser.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/intconvert.h"
#include "core/base/mappedfile.h"
#include "core/parser/findnocase.h"
#include "core/parser/textsource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace ardvane {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A tag rule's start text ends with the tag's ">"; the search looks for the
// text without it, and the value starts after the tag's own closing ">".
bool isTagRule(const TParserInfo &info)
{
    return info.StartText.size() > 2 && info.StartText.back() == '>';
}

// The characters from position `start` (counted from 1 in the whole text)
// on, `count` of them, out of `held`, the text's bytes from offset `first`
// on: a count below 0 gives nothing, a start below 1 counts as 1, a start past
// the end gives nothing, and the count is cut at the end of the text. The
// bytes asked for are held: nothing before a find still to be reported is
// let go.
std::string_view slice(std::string_view held, std::size_t first, std::int64_t start,
                       std::int64_t count)
{
    if (count < 0)
        return {};
    if (start < 1)
        start = 1;
    const auto index = static_cast<std::size_t>(start - 1);
    if (index < first || index - first >= held.size())
        return {};
    return held.substr(index - first, static_cast<std::size_t>(count));
}

// `length` 0 stands for a length not known, beyond the limit.
// The failure names the position of the caller that refuses the text.
Exception tooLong(std::uint64_t length, SourcePosition where = SourcePosition::current())
{
    const std::string limit = std::to_string(THTMLKeyParser::kMaxTextLength);
    if (length == 0)
        return Exception("Text too long to analyse: more than " + limit + " bytes", where);
    return Exception(
        "Text too long to analyse: " + std::to_string(length) + " bytes, at most " + limit, where);
}

void refuseTooLong(std::size_t length, SourcePosition where = SourcePosition::current())
{
    if (length > THTMLKeyParser::kMaxTextLength)
        throw tooLong(length, where);
}

} // namespace

// The text the searches go through: a whole text, or a source that is asked
// for more whenever a search runs out of the bytes it holds. Indexes are
// 0-based offsets into the whole text either way.
class SearchText
{
public:
    explicit SearchText(std::string_view whole) : m_held(whole) {}
    explicit SearchText(TextSource &source) : m_source(&source) { refresh(); }

    // The first match of `search`'s pattern, without regard to letter case,
    // at or after `from`; npos when there is none in the whole text. While
    // it waits for more text, `*passed` (when given) tells how far it has
    // looked: no match starts before.
    std::size_t FindNoCase(const NoCaseSearch &search, std::size_t from,
                           std::size_t *passed = nullptr)
    {
        if (search.Size() == 0)
            return npos;
        return find(
            search.Size(), from,
            [&search](std::string_view held, std::size_t at) { return search.Find(held, at); },
            passed);
    }

    // The first `byte` at or after `from`; npos when there is none.
    std::size_t FindByte(char byte, std::size_t from)
    {
        return find(
            1, from,
            [byte](std::string_view held, std::size_t at) -> std::size_t {
                const void *hit = std::memchr(held.data() + at, byte, held.size() - at);
                return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - held.data())
                           : npos;
            },
            nullptr);
    }

    // The length of the whole text, which is all taken in first.
    std::size_t WholeSize()
    {
        while (more()) {
        }
        return end();
    }

    std::string_view Held() const { return m_held; }
    std::size_t First() const { return m_first; }
    bool Streams() const { return m_source != nullptr; }
    SharedText Shared() const { return m_source ? m_source->Shared() : SharedText(); }
    // Asked before each More() for the first byte still needed: the source
    // may let go of those before it.
    void SetNeeded(std::function<std::size_t()> needed) { m_needed = std::move(needed); }
    // The first byte of the finds held back from the handlers, which stay
    // needed until they are reported; npos when none is held.
    void SetHeldFrom(std::size_t offset) { m_heldFrom = offset; }
    bool ReportsNow(bool wait) { return m_source == nullptr || m_source->ReportsNow(wait); }

private:
    std::size_t end() const { return m_first + m_held.size(); }

    template <typename Search>
    std::size_t find(std::size_t length, std::size_t from, Search search, std::size_t *passed)
    {
        for (;;) {
            const std::size_t heldEnd = end();
            if (from < heldEnd) {
                const std::size_t hit = search(m_held, from - m_first);
                if (hit != npos)
                    return m_first + hit;
            }
            // A match that starts before this point would lie wholly inside
            // the bytes searched already.
            if (heldEnd >= length)
                from = std::max(from, heldEnd - length + 1);
            if (passed != nullptr)
                *passed = from;
            if (!more())
                return npos;
        }
    }

    bool more()
    {
        if (!m_source)
            return false;
        if (m_needed)
            m_source->Release(std::min({m_needed(), m_heldFrom, end()}));
        if (!m_source->More())
            return false;
        refresh();
        if (end() > THTMLKeyParser::kMaxTextLength)
            throw tooLong(end());
        return true;
    }

    void refresh()
    {
        m_held = m_source->Held();
        m_first = m_source->First();
    }

    TextSource *m_source = nullptr;
    std::function<std::size_t()> m_needed;
    std::size_t m_heldFrom = npos;
    std::string_view m_held;
    std::size_t m_first = 0;
};

namespace {

// The first match at or after an index, remembered. Within one rule the
// indexes asked for only grow, and the first match at or after i is the same
// for every i up to that match (and "none" stays none), so a text with many
// start texts and few or no end texts is scanned once, not once per find.
class NextMatch
{
public:
    enum class Kind { NoCase, ExactByte };

    NextMatch(std::string_view pattern, SearchText &text, Kind kind = Kind::NoCase)
        : m_pattern(pattern),
          m_search(kind == Kind::NoCase ? NoCaseSearch(pattern) : NoCaseSearch()), m_text(text),
          m_kind(kind)
    {}

    // 0-based index of the first match at or after `from`, or npos.
    std::size_t at(std::size_t from)
    {
        if (m_known && from >= m_from && (m_found == npos || from <= m_found))
            return m_found;
        m_from = from;
        m_found = m_kind == Kind::NoCase ? m_text.FindNoCase(m_search, from)
                                         : m_text.FindByte(m_pattern[0], from);
        m_known = true;
        return m_found;
    }

private:
    std::string_view m_pattern;
    // The pattern prepared once for the many searches of an analysis.
    NoCaseSearch m_search;
    SearchText &m_text;
    Kind m_kind;
    bool m_known = false;
    std::size_t m_from = 0;
    std::size_t m_found = npos;
};

// 0-based index to position; npos (none) to 0.
std::int64_t positionOf(std::size_t index)
{
    return index == npos ? 0 : static_cast<std::int64_t>(index) + 1;
}

// The finds of one rule, one at a time and in text order: each search goes
// on where the last one stopped, so going through all of them costs what
// collecting them would, without holding them.
class RuleFinds
{
public:
    RuleFinds(const TParserInfo &info, std::size_t ruleIndex, SearchText &text)
        : m_info(info), m_ruleIndex(static_cast<std::int32_t>(ruleIndex)), m_text(text),
          m_tagRule(isTagRule(info)), m_start(startPattern(info)), m_endText(info.EndText, text),
          m_tagClose(">", text), m_lineEnd("\n", text, NextMatch::Kind::ExactByte)
    {}

    // Finds the next find into Current(); false when there is none.
    bool Next()
    {
        m_needed = m_from;
        const std::size_t index = m_text.FindNoCase(m_start, m_from, &m_needed);
        if (index == npos) {
            m_needed = npos;
            return false;
        }
        // The find's bytes, from its start text on, are needed until it has
        // been reported, and its end is looked for from there.
        m_needed = index;
        const std::int64_t p = positionOf(index);
        // The end text is searched from where the start text begins.
        const std::int64_t e = positionOf(m_endText.at(index));
        const auto afterStart = [&]() -> std::int64_t {
            return m_tagRule ? positionOf(m_tagClose.at(index)) + 1
                             : p + static_cast<std::int64_t>(m_info.StartText.size());
        };
        std::int64_t valueStart = 0;
        std::int64_t valueEnd = 0;
        switch (m_info.ValueMode) {
        case 0: // between the start text and the end text
            valueStart = afterStart();
            valueEnd = e;
            break;
        case 1: // all text before the start text
            valueStart = 1;
            valueEnd = p;
            break;
        case 2: // after the start text up to, not including, the last character
            valueStart = afterStart();
            valueEnd = static_cast<std::int64_t>(m_text.WholeSize());
            break;
        case 3: // the start text and the rest of its line, with the line's CR
            valueStart = p;
            valueEnd = positionOf(m_lineEnd.at(index));
            break;
        default: // no stretch is defined: report nothing
            break;
        }
        m_current.StartPos = static_cast<std::int32_t>(p);
        m_current.EndPos =
            static_cast<std::int32_t>(e + static_cast<std::int64_t>(m_info.EndText.size()));
        m_current.ValueStart = static_cast<std::int32_t>(valueStart);
        m_current.ValueEnd = static_cast<std::int32_t>(valueEnd);
        m_current.RuleIndex = m_ruleIndex;
        // On after the whole start text (a tag rule's ">" included), not
        // after the end text.
        m_from = index + m_info.StartText.size();
        return true;
    }

    const TTagInfo &Current() const { return m_current; }
    // The first byte this rule may still read: its find still to be
    // reported, or how far the search for its next one has come; npos once
    // it has no more.
    std::size_t Needed() const { return m_needed; }

private:
    // The start text as it is searched for: a tag rule's without its ">".
    static NoCaseSearch startPattern(const TParserInfo &info)
    {
        std::string_view pattern = info.StartText;
        if (isTagRule(info))
            pattern.remove_suffix(1);
        return NoCaseSearch(pattern);
    }

    const TParserInfo &m_info;
    std::int32_t m_ruleIndex;
    SearchText &m_text;
    bool m_tagRule;
    NoCaseSearch m_start;
    NextMatch m_endText;
    NextMatch m_tagClose;
    NextMatch m_lineEnd;
    std::size_t m_from = 0;
    std::size_t m_needed = 0;
    TTagInfo m_current;
};

// Marks a parser busy for the lifetime of the guard, on every way out.
class BusyGuard
{
public:
    explicit BusyGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

void THTMLKeyParser::Loaded()
{
    BuildRules(m_parserLines);
}

void THTMLKeyParser::SetFileName(const std::string &fileName)
{
    refuseWhileAnalysing();
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    AnalyseNamedFile();
}

void THTMLKeyParser::AnalyseNamedFile()
{
    refuseWhileAnalysing();
    auto file = std::make_shared<MappedFile>(m_fileName, m_fileKinds);
    if (!file->IsOpen())
        return;
    // Without rules nothing can be found, and the text is not worth reading:
    // a page of a gigabyte left by the last scan would hold up the window's
    // start. Opening it all the same keeps its failure to open in sight.
    if (m_rules.empty() && m_parserLines.Empty()) {
        m_finds.Clear();
        return;
    }
    // Joining into CR LF lines never makes the text shorter, so bytes past
    // the limit are already too many. Every byte is about to be gone
    // through: reading them into memory backed by huge pages costs less than
    // touching a fresh mapping of the file page by page.
    const MappedFile::Outcome loaded = file->Load(kMaxTextLength, MappedFile::StreamEnd::AtFirstNul,
                                                  MappedFile::RegularFile::Read);
    if (loaded.tooLong)
        throw tooLong(loaded.size);
    // The file is held once: a file in the joined form already (the scan's
    // scratch file always is) is analysed as it was read, and the finds can
    // refer into it for as long as they are kept. Any other is joined anew.
    const TStringList::TextForm form = TStringList::CheckTextForm(file->Bytes());
    if (form.normal) {
        const std::string_view text = file->Bytes().substr(0, form.length);
        AnalyseText(SharedText::Within(std::move(file), text));
        return;
    }
    // Joined in the bytes' own storage, which has room for it.
    std::string joined = file->TakeBytes(form.length);
    file.reset();
    TStringList::NormalizeText(joined);
    AnalyseText(SharedText::Of(std::move(joined)));
}

void THTMLKeyParser::AnalyseText(std::string_view text)
{
    analyse(text, nullptr);
}

void THTMLKeyParser::AnalyseText(const SharedText &text)
{
    analyse(text.View(), &text);
}

void THTMLKeyParser::AnalyseStream(TextSource &source)
{
    SearchText text(source);
    analyse(text, nullptr);
}

void THTMLKeyParser::analyse(std::string_view text, const SharedText *shared)
{
    refuseWhileAnalysing();
    refuseTooLong(text.size());
    SearchText whole(text);
    analyse(whole, shared);
}

void THTMLKeyParser::analyse(SearchText &text, const SharedText *shared)
{
    refuseWhileAnalysing();
    if (m_rules.empty() && !m_parserLines.Empty())
        BuildRules(m_parserLines);
    m_finds.Clear();
    // Copies, so that a handler replacing a handler does not destroy the
    // one that is running; the change shows from the next analysis on.
    const TKeyFoundEvent onKeyFound = m_onKeyFound;
    const TKeyFoundExEvent onKeyFoundEx = m_onKeyFoundEx;
    const bool reported = onKeyFound || onKeyFoundEx;
    if (!reported && !m_keepFinds)
        return; // nobody would see a find
    // The text is the handlers' to share while they run, and no longer ours
    // once the analysis ends, however it ends.
    struct TextShown
    {
        SharedText &held;
        ~TextShown() { held = SharedText(); }
    } const shown{m_text};
    if (shared != nullptr)
        m_text = *shared;
    m_sharedHeld = {};
    const BusyGuard busy(m_analysing);
    TStringList attributes;
    const auto report = [&](const TTagInfo &record) {
        reportFind(record, text, onKeyFound, onKeyFoundEx, attributes);
    };
    if (text.Streams()) {
        // Each find is reported as soon as it is known, while the rest of
        // the text is still to come, unless the source holds the reports
        // back for a while.
        const auto deliver = [&](const TTagInfo &record) {
            if (m_keepFinds)
                m_finds.AddTagInfo(record);
            if (reported)
                report(record);
        };
        std::vector<TTagInfo> heldBack;
        bool reporting = false;
        const auto reportHeldBack = [&] {
            reporting = true;
            text.SetHeldFrom(npos);
            for (const TTagInfo &record : heldBack)
                deliver(record);
            std::vector<TTagInfo>().swap(heldBack);
        };
        forEachFind(text, [&](const TTagInfo &record) {
            if (!reporting) {
                if (!text.ReportsNow(heldBack.size() >= kMostHeldBackFinds)) {
                    if (heldBack.empty())
                        text.SetHeldFrom(static_cast<std::size_t>(record.StartPos) - 1);
                    heldBack.push_back(record);
                    return;
                }
                reportHeldBack();
            }
            deliver(record);
        });
        if (!reporting && text.ReportsNow(true))
            reportHeldBack();
        return;
    }
    if (!m_keepFinds) {
        // Each find goes to the handlers as soon as it is known to be next:
        // memory does not grow with the number of finds.
        forEachFind(text, report);
        return;
    }
    forEachFind(text, [this](const TTagInfo &record) { m_finds.AddTagInfo(record); });
    if (reported)
        for (const TTagInfo &record : m_finds)
            report(record);
}

void THTMLKeyParser::BuildRules(const TStringList &lines)
{
    refuseWhileAnalysing();
    if (&lines != &m_parserLines)
        m_parserLines.Assign(lines);
    m_rules.clear();
    for (int g = 0; g < m_parserLines.Count(); g += 5) {
        // The rule joins the list before its lines are read: when a read
        // fails, the rule stays with the fields read so far.
        m_rules.push_back(Rule{std::string(m_parserLines.Strings(g)), TParserInfo{}});
        TParserInfo &info = m_rules.back().info;
        info.StartText = m_parserLines.Strings(g + 1);
        info.EndText = m_parserLines.Strings(g + 2);
        info.Reserved = StrToInt(m_parserLines.Strings(g + 3));
        info.ValueMode = StrToInt(m_parserLines.Strings(g + 4));
    }
}

template <typename Visit> void THTMLKeyParser::forEachFind(SearchText &text, Visit visit) const
{
    // A text that streams in lets go of the bytes before the earliest find
    // still to be reported, and before where the searches go on: nothing
    // before them is read again. A rule whose value may begin at the text's
    // first byte (all text before the start text, or a tag rule whose tag
    // never closes) keeps the whole text.
    const bool releases =
        text.Streams() && std::none_of(m_rules.begin(), m_rules.end(), [](const Rule &rule) {
            return rule.info.ValueMode == 1 || isTagRule(rule.info);
        });
    // A merge of the rules' next finds: the smallest StartPos first, and of
    // equal ones the rule that comes first, which is the order a stable sort
    // of every rule's finds by StartPos gives. A rule's next find is looked
    // for only once its last one has been handed on.
    if (m_rules.size() == 1) {
        // One rule's finds come in text order by themselves.
        RuleFinds only(m_rules[0].info, 0, text);
        if (releases)
            text.SetNeeded([&only] { return only.Needed(); });
        while (only.Next())
            visit(only.Current());
        return;
    }
    std::vector<RuleFinds> rules;
    rules.reserve(m_rules.size());
    if (releases)
        text.SetNeeded([&rules] {
            std::size_t needed = npos;
            for (const RuleFinds &rule : rules)
                needed = std::min(needed, rule.Needed());
            return needed;
        });
    std::vector<std::size_t> waiting; // rules with a find, as a heap
    // Every rule is in place, needing the text from its start, before any
    // search asks for more of it.
    for (std::size_t i = 0; i < m_rules.size(); ++i)
        rules.emplace_back(m_rules[i].info, i, text);
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (rules[i].Next())
            waiting.push_back(i);
    const auto later = [&rules](std::size_t a, std::size_t b) {
        const TTagInfo &x = rules[a].Current();
        const TTagInfo &y = rules[b].Current();
        return x.StartPos != y.StartPos ? x.StartPos > y.StartPos : x.RuleIndex > y.RuleIndex;
    };
    std::make_heap(waiting.begin(), waiting.end(), later);
    while (!waiting.empty()) {
        std::pop_heap(waiting.begin(), waiting.end(), later);
        RuleFinds &next = rules[waiting.back()];
        visit(next.Current());
        if (next.Next())
            std::push_heap(waiting.begin(), waiting.end(), later);
        else
            waiting.pop_back();
    }
}

void THTMLKeyParser::reportFind(const TTagInfo &record, SearchText &text,
                                const TKeyFoundEvent &onKeyFound,
                                const TKeyFoundExEvent &onKeyFoundEx, TStringList &attributes)
{
    const Rule &rule = m_rules[static_cast<std::size_t>(record.RuleIndex)];
    const std::string_view held = text.Held();
    const std::size_t first = text.First();
    if (text.Streams()) {
        // The handlers may keep the bytes held so far, where the source can
        // share them; the held bytes move only when more are taken in.
        if (held.data() != m_sharedHeld.data() || held.size() != m_sharedHeld.size()) {
            m_text = text.Shared();
            m_sharedHeld = held;
        }
    }
    const std::string_view results =
        slice(held, first, record.ValueStart,
              static_cast<std::int64_t>(record.ValueEnd) - record.ValueStart);
    if (onKeyFound)
        onKeyFound(this, rule.key, results, held);
    if (onKeyFoundEx) {
        const std::string_view tagText =
            isTagRule(rule.info)
                ? slice(held, first, record.StartPos,
                        static_cast<std::int64_t>(record.ValueStart) - record.StartPos - 1)
                : std::string_view{};
        SplitTagAttributes(attributes, tagText);
        onKeyFoundEx(this, rule.key, results, held, record, attributes);
    }
}

void THTMLKeyParser::refuseWhileAnalysing() const
{
    if (m_analysing)
        throw Exception("The key parser cannot be used from inside its own event handler");
}

std::int32_t THTMLKeyParser::FindNoCase(std::string_view pattern, std::string_view text,
                                        std::int32_t from)
{
    refuseTooLong(text.size());
    if (pattern.empty() || text.empty() || from < 1)
        return 0;
    return static_cast<std::int32_t>(
        positionOf(FindNoCaseIndex(pattern, text, static_cast<std::size_t>(from) - 1)));
}

void THTMLKeyParser::SplitTagAttributes(TStringList &list, std::string_view tagText)
{
    list.Clear();
    if (tagText.empty() || tagText.front() == '>')
        return;
    // The tag name ends only at a blank: a tag name followed by a line break
    // takes everything up to the first blank with it.
    const std::size_t blank = tagText.find(' ');
    if (blank == npos)
        return;
    SplitQuotedTokens(tagText.substr(blank + 1), list);
}

void THTMLKeyParser::SplitQuotedTokens(std::string_view text, TStringList &list)
{
    const auto isSeparator = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && isSeparator(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string_view item;
        if (text[i] == '"') {
            // A quoted item: both quotes are dropped, and scanning goes on
            // right after the closing one. An unclosed quote runs to the end.
            const std::size_t open = i + 1;
            const std::size_t close = text.find('"', open);
            item = text.substr(open, close == npos ? npos : close - open);
            i = close == npos ? n : close + 1;
        } else {
            const std::size_t start = i;
            while (i < n && !isSeparator(text[i]) && text[i] != '"')
                ++i;
            if (i < n && text[i] == '"') {
                // A quote inside the item, as in name="value": the closing
                // quote stays in the item and the one character after it is
                // used up, whatever it is.
                const std::size_t close = text.find('"', i + 1);
                if (close == npos) {
                    item = text.substr(start);
                    i = n;
                } else {
                    item = text.substr(start, close + 1 - start);
                    i = std::min(n, close + 2);
                }
            } else {
                // Ended by a separator, used up, or by the end of the text.
                item = text.substr(start, i - start);
                if (i < n)
                    ++i;
            }
        }
        if (!item.empty())
            list.Add(std::string(item));
    }
}

} // namespace ardvane
