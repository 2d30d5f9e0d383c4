#pragma once
// THTMLKeyParser: finds pieces of text by rules of five lines and reports
// each find, in text order, through its key-found events.
//
// Rule lines, read in groups of five: key, start text, end text, a reserved
// integer, a value mode (0 to 3). Start texts are found without regard to
// letter case; each search resumes right after the previous match's start
// text, so the finds of one rule may nest or overlap. A start text longer
// than two characters that ends with ">" is a tag rule: its value starts
// after the tag's own closing ">", and its tag text yields the attributes of
// OnKeyFoundEx.
//
// Set up like a component read from a description: set FileName, the Parser
// lines and the handlers in the owner's order, then call Loaded().

#include "core/base/fileio.h"
#include "core/base/sharedtext.h"
#include "core/base/stringlist.h"
#include "core/parser/parserinfo.h"
#include "core/parser/taginfo.h"
#include "core/parser/taginfolist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

class THTMLKeyParser;
class TextSource;
class SearchText;

// `Results` and `OriginalLine` (the whole analysed text) are views that are
// valid only during the call: a handler that keeps them copies them, or, when
// the sender's AnalysedText() holds the text, keeps a copy of that instead
// and refers into it (`Results` lies inside `OriginalLine`).
using TKeyFoundEvent = std::function<void(THTMLKeyParser *Sender, const std::string &Key,
                                          std::string_view Results, std::string_view OriginalLine)>;
// As TKeyFoundEvent, with the find's record and the attribute items of its
// start tag. `Attributes` belongs to the parser and is refilled for every find.
using TKeyFoundExEvent = std::function<void(
    THTMLKeyParser *Sender, const std::string &Key, std::string_view Results,
    std::string_view OriginalLine, const TTagInfo &TagInfo, const TStringList &Attributes)>;

class THTMLKeyParser
{
public:
    // Positions are 32-bit, and one past the last character must still be
    // one: texts longer than this are refused.
    static constexpr std::size_t kMaxTextLength = INT32_MAX - 1;

    // No Parser lines, no rules, no finds, FileName empty, no handlers.
    THTMLKeyParser() = default;
    THTMLKeyParser(const THTMLKeyParser &) = delete;
    THTMLKeyParser &operator=(const THTMLKeyParser &) = delete;

    // The after-loading step: BuildRules with the component's own Parser lines.
    void Loaded();

    const std::string &FileName() const { return m_fileName; }
    // When `fileName` differs from the stored name (case-sensitive), stores
    // it and runs AnalyseNamedFile at once, letting its failures through; an
    // equal value changes nothing.
    void SetFileName(const std::string &fileName);

    // The component's own rule lines. Editing them does not rebuild the
    // rules; that waits for the next BuildRules.
    TStringList &Parser() { return m_parserLines; }
    const TStringList &Parser() const { return m_parserLines; }
    // BuildRules(lines).
    void SetParser(const TStringList &lines) { BuildRules(lines); }

    const TKeyFoundEvent &OnKeyFound() const { return m_onKeyFound; }
    void SetOnKeyFound(TKeyFoundEvent handler) { m_onKeyFound = std::move(handler); }
    const TKeyFoundExEvent &OnKeyFoundEx() const { return m_onKeyFoundEx; }
    void SetOnKeyFoundEx(TKeyFoundExEvent handler) { m_onKeyFoundEx = std::move(handler); }

    // Which files AnalyseNamedFile takes at FileName: by default a regular
    // file at the name itself (the scratch file, which only this program
    // writes), opened without following a link and without waiting.
    FileKinds NamedFileKinds() const { return m_fileKinds; }
    void SetNamedFileKinds(FileKinds kinds) { m_fileKinds = kinds; }

    // Analyses the file named by FileName: its lines, joined by CR LF, up to
    // its first NUL byte, where the reading stops. The file is read into
    // memory once: a file whose bytes up to that NUL are in that form
    // already (every line ended by CR LF, as the scan writes its scratch
    // file) is analysed as it was read, and AnalysedText() shares it with
    // the handlers; any other is joined in the same memory, which is shared
    // the same way. Without such a file (an
    // empty name, a missing file, a directory, anything NamedFileKinds does
    // not take) returns without a word. With no rules and no Parser lines the
    // file is opened but not read, since nothing could be found in it.
    // Throws EFOpenError "Cannot open file ..." when the file cannot be
    // opened or read, Exception "Text too long to analyse: ..." when it holds
    // more than kMaxTextLength bytes (a regular file larger than that is
    // refused before it is read), and lets through whatever AnalyseText
    // throws.
    void AnalyseNamedFile();

    // Finds every rule's matches in `text` and raises the events once per
    // find, in order of StartPos (of equal ones, the earlier rule's first),
    // on the calling thread. Each find is reported as soon as it is known to
    // be the next one, before the later ones are looked for; unless
    // KeepsFinds(), nothing is held per find. Builds the rules
    // first when there are none but there are Parser lines (and lets that
    // failure through). An exception from a handler ends the analysis and
    // propagates; with KeepsFinds() every find stays in TagInfos() until the
    // next analysis. Throws Exception for a text longer than kMaxTextLength,
    // and for a call made from inside one of this parser's own handlers.
    void AnalyseText(std::string_view text);
    // The same, and while the events are raised AnalysedText() is `text`.
    void AnalyseText(const SharedText &text);

    // Analyses a text that arrives in pieces: the same finds, in the same
    // order, as AnalyseText gives for the whole text, each reported as soon
    // as it is known, while the rest is still to come. `OriginalLine` is then
    // the bytes the source holds (Results lies inside it), and
    // AnalysedText() what the source shares of them. The bytes before the
    // earliest find still to be reported, and before where the searches go
    // on, are released to the source. With KeepsFinds(), TagInfos() holds the
    // finds reported so far. Throws Exception "Text too long to analyse: ..."
    // once the text grows past kMaxTextLength, finds having been reported
    // before it, and lets through what the source and the handlers throw.
    // While the source holds the reports back (TextSource::ReportsNow), the
    // finds wait, as records, until it lets them go or kMostHeldBackFinds
    // are waiting; then the parser waits for the source's word.
    void AnalyseStream(TextSource &source);
    static constexpr std::size_t kMostHeldBackFinds = std::size_t{1} << 21;

    // During an analysis of a shared text (every analysis of a file), that
    // text: a handler may keep a copy, which keeps the text alive, and refer
    // to its finds by position. Empty otherwise.
    const SharedText &AnalysedText() const { return m_text; }

    // Replaces the Parser lines by a copy of `lines` (unless they are the
    // Parser lines themselves) and the rules by those read from them. A last
    // group of fewer than five lines throws EStringListError "List index out
    // of bounds (n)", a line 4 or 5 that is no integer EConvertError "'...'
    // is not a valid integer value"; the rule being read is kept all the
    // same, with the fields read before the failure.
    void BuildRules(const TStringList &lines);

    int RuleCount() const { return static_cast<int>(m_rules.size()); }
    // The key and the rule at `index`; `index` must be in 0..RuleCount()-1.
    const std::string &RuleKey(int index) const { return m_rules.at(index).key; }
    const TParserInfo &RuleInfo(int index) const { return m_rules.at(index).info; }

    // Whether an analysis keeps the records of its finds in TagInfos(). On
    // by default: an analysis finds all of them first, keeps them until the
    // next analysis, and then reports them (a handler's failure leaves every
    // record in place). Off, the finds are handed on one by one as they
    // become the next by position and forgotten, so that a page of ten
    // million links does not cost ten million records: the scan, which reads
    // no record, turns it off. With no handler and without keeping, an
    // analysis looks for nothing.
    bool KeepsFinds() const { return m_keepFinds; }
    void SetKeepFinds(bool keep) { m_keepFinds = keep; }

    // With KeepsFinds(), the finds of the latest analysis, ordered by
    // StartPos; otherwise empty.
    const TTagInfoList &TagInfos() const { return m_finds; }

    // The smallest position p >= from (positions count from 1) at which
    // `pattern` lies wholly inside `text` and matches without regard to
    // letter case, or 0 when there is none, when `pattern` or `text` is
    // empty, or when `from` < 1. Throws Exception for a text longer than
    // kMaxTextLength.
    static std::int32_t FindNoCase(std::string_view pattern, std::string_view text,
                                   std::int32_t from);

    // Fills `list` with the attribute items of a start tag's text: nothing
    // when the text is empty or starts with ">", otherwise the items of what
    // follows the first blank (the tag name and that blank are skipped).
    static void SplitTagAttributes(TStringList &list, std::string_view tagText);

    // Appends to `list` the items of `text`: separated by blanks, CR and LF;
    // a double quote opens a quoted stretch in which blanks belong to the item.
    static void SplitQuotedTokens(std::string_view text, TStringList &list);

private:
    struct Rule
    {
        std::string key;
        TParserInfo info;
    };

    void analyse(std::string_view text, const SharedText *shared);
    void analyse(SearchText &text, const SharedText *shared);
    // Calls visit(record) for every find in `text`, in the order reported.
    template <typename Visit> void forEachFind(SearchText &text, Visit visit) const;
    void reportFind(const TTagInfo &record, SearchText &text, const TKeyFoundEvent &onKeyFound,
                    const TKeyFoundExEvent &onKeyFoundEx, TStringList &attributes);
    void refuseWhileAnalysing() const;

    TStringList m_parserLines;
    std::vector<Rule> m_rules;
    std::string m_fileName;
    FileKinds m_fileKinds = FileKinds::RegularOnly;
    TTagInfoList m_finds;
    bool m_keepFinds = true;
    SharedText m_text;
    // The held bytes m_text was last taken for, in a streamed analysis.
    std::string_view m_sharedHeld;
    TKeyFoundEvent m_onKeyFound;
    TKeyFoundExEvent m_onKeyFoundEx;
    // Set while the events of an analysis are raised: a handler may not
    // start another analysis or change the rules under the running one.
    bool m_analysing = false;
};

} // namespace ardvane
