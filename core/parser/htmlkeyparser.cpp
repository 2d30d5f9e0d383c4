#include "core/parser/htmlkeyparser.h"

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "core/base/intconvert.h"
#include "core/base/mappedfile.h"
#include "core/parser/findnocase.h"

#include <algorithm>
#include <cstring>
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

// The characters from position `start` (counted from 1) on, `count` of them:
// a count below 0 gives nothing, a start below 1 counts as 1, a start past
// the end gives nothing, and the count is cut at the end of the text.
std::string_view slice(std::string_view text, std::int64_t start, std::int64_t count)
{
    if (text.empty() || count < 0)
        return {};
    if (start < 1)
        start = 1;
    if (start > static_cast<std::int64_t>(text.size()))
        return {};
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

// The first match at or after an index, remembered. Within one rule the
// indexes asked for only grow, and the first match at or after i is the same
// for every i up to that match (and "none" stays none), so a text with many
// start texts and few or no end texts is scanned once, not once per find.
class NextMatch
{
public:
    enum class Kind { NoCase, ExactByte };

    NextMatch(std::string_view pattern, std::string_view text, Kind kind = Kind::NoCase)
        : m_pattern(pattern), m_text(text), m_kind(kind)
    {}

    // 0-based index of the first match at or after `from`, or npos.
    std::size_t at(std::size_t from)
    {
        if (m_known && from >= m_from && (m_found == npos || from <= m_found))
            return m_found;
        m_from = from;
        m_found = search(from);
        m_known = true;
        return m_found;
    }

private:
    std::size_t search(std::size_t from) const
    {
        if (m_kind == Kind::NoCase)
            return FindNoCaseIndex(m_pattern, m_text, from);
        if (from >= m_text.size())
            return npos;
        const void *hit = std::memchr(m_text.data() + from, m_pattern[0], m_text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - m_text.data())
                   : npos;
    }

    std::string_view m_pattern;
    std::string_view m_text;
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
    RuleFinds(const TParserInfo &info, std::size_t ruleIndex, std::string_view text)
        : m_info(info), m_ruleIndex(static_cast<std::int32_t>(ruleIndex)), m_text(text),
          m_tagRule(isTagRule(info)), m_pattern(info.StartText), m_endText(info.EndText, text),
          m_tagClose(">", text), m_lineEnd("\n", text, NextMatch::Kind::ExactByte)
    {
        if (m_tagRule)
            m_pattern.remove_suffix(1);
    }

    // Finds the next find into Current(); false when there is none.
    bool Next()
    {
        const std::size_t index = FindNoCaseIndex(m_pattern, m_text, m_from);
        if (index == npos)
            return false;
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
            valueEnd = static_cast<std::int64_t>(m_text.size());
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

private:
    const TParserInfo &m_info;
    std::int32_t m_ruleIndex;
    std::string_view m_text;
    bool m_tagRule;
    std::string_view m_pattern;
    NextMatch m_endText;
    NextMatch m_tagClose;
    NextMatch m_lineEnd;
    std::size_t m_from = 0;
    TTagInfo m_current;
};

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

void THTMLKeyParser::analyse(std::string_view text, const SharedText *shared)
{
    refuseWhileAnalysing();
    refuseTooLong(text.size());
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
    const BusyGuard busy(m_analysing);
    TStringList attributes;
    const auto report = [&](const TTagInfo &record) {
        reportFind(record, text, onKeyFound, onKeyFoundEx, attributes);
    };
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

template <typename Visit> void THTMLKeyParser::forEachFind(std::string_view text, Visit visit) const
{
    // A merge of the rules' next finds: the smallest StartPos first, and of
    // equal ones the rule that comes first, which is the order a stable sort
    // of every rule's finds by StartPos gives. A rule's next find is looked
    // for only once its last one has been handed on.
    if (m_rules.size() == 1) {
        // One rule's finds come in text order by themselves.
        RuleFinds only(m_rules[0].info, 0, text);
        while (only.Next())
            visit(only.Current());
        return;
    }
    std::vector<RuleFinds> rules;
    rules.reserve(m_rules.size());
    std::vector<std::size_t> waiting; // rules with a find, as a heap
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        rules.emplace_back(m_rules[i].info, i, text);
        if (rules.back().Next())
            waiting.push_back(i);
    }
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

void THTMLKeyParser::reportFind(const TTagInfo &record, std::string_view text,
                                const TKeyFoundEvent &onKeyFound,
                                const TKeyFoundExEvent &onKeyFoundEx, TStringList &attributes)
{
    const Rule &rule = m_rules[static_cast<std::size_t>(record.RuleIndex)];
    const std::string_view results = slice(
        text, record.ValueStart, static_cast<std::int64_t>(record.ValueEnd) - record.ValueStart);
    if (onKeyFound)
        onKeyFound(this, rule.key, results, text);
    if (onKeyFoundEx) {
        const std::string_view tagText =
            isTagRule(rule.info)
                ? slice(text, record.StartPos,
                        static_cast<std::int64_t>(record.ValueStart) - record.StartPos - 1)
                : std::string_view{};
        SplitTagAttributes(attributes, tagText);
        onKeyFoundEx(this, rule.key, results, text, record, attributes);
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
