#pragma once
// The tokenizer behind the link scan: the states of the HTML tokenizer that
// decide where tags, comments and raw text begin and end, walked over bytes.
// It makes no tokens: a sink hears of the known tags (with the ranges of the
// attribute values it asked for) and, if it wants, of the text between them.
//
// The states are those of the HTML standard's tokenizer, grouped by what
// they can change:
//   data          "<" opens markup; all else is text (memchr to the next "<").
//   tag open      a letter starts a tag name; "/" an end tag ("</>" is
//                 nothing, "</" + other a bogus comment); "!" a comment
//                 ("<!--") or a bogus comment (DOCTYPE and the rest); "?" a
//                 bogus comment; anything else leaves the "<" as text.
//   tag           name up to white space, "/" or ">"; then attributes: a name
//                 (its first byte may be "="), optional "=" with white space
//                 around it, a value in double quotes, single quotes or up to
//                 white space or ">". A quoted ">" does not end the tag; the
//                 page's end inside a tag drops it.
//   comment       ends at "-->" or "--!>" after "<!--", or at once for
//                 "<!-->" and "<!--->"; the comment's own "<!--" nests nothing.
//   bogus comment ends at the next ">".
//   RCDATA/RAWTEXT text up to "</" + the element's name + white space, "/"
//                 or ">", where a full end tag (with attributes) follows.
//   script data   as RAWTEXT, with the escapes: "<!--" enters the escaped
//                 state, left by "-->"; in it "<script" + white space, "/" or
//                 ">" enters the double-escaped state, in which "</script"
//                 does not end the script but goes back to escaped, and
//                 "-->" goes back to script data.
//   PLAINTEXT     the rest of the page is text.
// Carriage returns need no normalising here: CR is white space wherever LF
// is, and the sink counts lines and cleans values itself.
//
// The tokenizer reads a window of the page: the whole page, or a piece of
// it whose end is not the page's (see SetWindow). In a window that is not
// final, a construct that the window's end cuts off is not decided: Run
// stops before it and says where reading must go on (Resume), having kept
// the content state, the raw element and the script escape state. The
// caller then keeps the bytes from there on (and the two before them, which
// the script escapes look back at), appends more of the page and runs again
// on the longer window. Where a construct resumes is its "<"; in raw text,
// where the search for the end tag goes on.
//
// A Sink provides:
//   static constexpr bool kText;       // whether text(...) is called at all
//   bool startTag(const StartTag &);   // a known start tag ended; false stops
//   bool endTag(int tag, std::size_t lt); // a known end tag ended; false stops
//   void text(std::size_t begin, std::size_t end, TextKind kind);

#include "core/html/bytescan.h"
#include "core/html/knowntags.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ardvane::html {

enum class TextKind {
    Data,      // text of the page: character references, NUL dropped by the tree
    RcData,    // text of textarea and title: character references, NUL becomes U+FFFD
    PlainText, // after plaintext: no references, NUL becomes U+FFFD
};

struct CapturedValue
{
    std::uint8_t candidate; // index into the known tag's candidates
    std::size_t begin;      // the value's bytes in the page, as written
    std::size_t end;
};

struct StartTag
{
    int tag;         // index into KnownTags()
    std::size_t lt;  // the index of its "<"
    std::size_t end; // the index after its ">"
    std::size_t count = 0;
    CapturedValue values[kMaxCandidates]; // in the order of the attributes
};

namespace detail {

enum : std::uint8_t {
    kSpace = 1,       // ASCII white space: tab, LF, FF, CR, space
    kTagNameEnd = 2,  // white space, "/", ">"
    kAttrNameEnd = 4, // white space, "/", ">", "="
    kUnquotedEnd = 8, // white space, ">"
    kAlpha = 16,      // ASCII letter
};

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> classes{};
    for (const unsigned char c : {'\t', '\n', '\f', '\r', ' '})
        classes[c] = kSpace | kTagNameEnd | kAttrNameEnd | kUnquotedEnd;
    classes['/'] = kTagNameEnd | kAttrNameEnd;
    classes['>'] = kTagNameEnd | kAttrNameEnd | kUnquotedEnd;
    classes['='] = kAttrNameEnd;
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[static_cast<std::size_t>(c)] = kAlpha;
        classes[static_cast<std::size_t>(c - 'a' + 'A')] = kAlpha;
    }
    return classes;
}

inline constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

// True when the bytes at `bytes` are `lowerName` without regard to ASCII
// case; `lowerName` holds lower-case letters only.
inline bool equalsName(const unsigned char *bytes, std::string_view lowerName)
{
    for (std::size_t k = 0; k < lowerName.size(); ++k) {
        if ((bytes[k] | 0x20u) != static_cast<unsigned char>(lowerName[k]))
            return false;
    }
    return true;
}

} // namespace detail

// How a run ended.
enum class RunEnd {
    PageEnd,   // the final window was read to its end
    Stopped,   // the sink asked to stop
    WindowEnd, // a window that is not final was read as far as it decides; see Resume()
};

template <class Sink> class Tokenizer
{
public:
    // `masks[t]` says which candidates of known tag t to capture (bit k for
    // candidate k); the page and the masks must outlive the tokenizer. The
    // page is the final window.
    Tokenizer(std::string_view page, Sink &sink, const std::uint8_t *masks)
        : m_p(reinterpret_cast<const unsigned char *>(page.data())), m_n(page.size()), m_sink(sink),
          m_masks(masks), m_tags(KnownTags())
    {}

    // The bytes the next Run reads: `final` when the page ends with them.
    // The states carry over from the previous run.
    void SetWindow(std::string_view window, bool final)
    {
        m_p = reinterpret_cast<const unsigned char *>(window.data());
        m_n = window.size();
        m_final = final;
    }

    // Reads from `from` on, in the state the previous run left (the data
    // state at first), to the end of the window. The bytes before `from`
    // are the page's bytes before it, as far as the window holds them.
    RunEnd Run(std::size_t from)
    {
        std::size_t i = from;
        std::size_t textStart = from;
        for (;;) {
            std::size_t after = 0;
            Step step = Step::Done;
            switch (m_content) {
            case Content::Data: {
                // Right after a "<" that opened nothing another one is
                // likely: no call for it.
                const std::size_t lt = i < m_n && m_p[i] == '<' ? i : FindByte(m_p, i, m_n, '<');
                flush(textStart, lt, TextKind::Data);
                if (lt == m_n)
                    return windowRead(m_n);
                textStart = lt;
                step = markup(lt, after);
                if (step == Step::NotMarkup) {
                    i = lt + 1; // the "<" stays in the text
                    continue;
                }
                break;
            }
            case Content::RcData:
            case Content::RawText: {
                const std::string_view name = m_tags[m_rawTag].name;
                std::size_t resume = m_n;
                const std::size_t lt = findEndTag(i, name, resume);
                if (m_content == Content::RcData)
                    flush(textStart, lt == kNone ? resume : lt, TextKind::RcData);
                if (lt == kNone)
                    return windowRead(resume);
                // Should the window cut the end tag off, the data state reads
                // it again from its "<", as the same end tag.
                m_content = Content::Data;
                step = tagAfterName(lt, lt + 2 + name.size(), m_rawTag, true, after);
                textStart = lt;
                break;
            }
            case Content::ScriptData: {
                std::size_t resume = m_n;
                const std::size_t lt = findScriptEnd(i, resume);
                if (lt == kNone)
                    return windowRead(resume);
                m_content = Content::Data;
                step = tagAfterName(lt, lt + 2 + kScript.size(), m_rawTag, true, after);
                textStart = lt;
                break;
            }
            case Content::PlainText:
                flush(i, m_n, TextKind::PlainText);
                return windowRead(m_n);
            }
            if (step == Step::EndOfPage)
                return RunEnd::PageEnd;
            if (step == Step::Undecided)
                return windowRead(textStart);
            if (step == Step::Stopped)
                return RunEnd::Stopped;
            i = textStart = after;
        }
    }

    // After a run that ended with RunEnd::WindowEnd: the index in the window
    // from which the next run goes on. The bytes before it are read.
    std::size_t Resume() const { return m_resume; }

    // True in the data state: neither raw text nor plaintext is open.
    bool InDataState() const { return m_content == Content::Data; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::string_view kScript = "script";

    enum class Step {
        Done,      // a construct ended; reading goes on after it
        NotMarkup, // the "<" opened nothing
        EndOfPage, // the page ended inside a construct, which is dropped
        Undecided, // a window that is not final ended inside a construct
        Stopped,   // the sink asked to stop
    };

    // The end of the window cut a construct off.
    Step cutOff() const { return m_final ? Step::EndOfPage : Step::Undecided; }

    // The window was read up to `resume`: the page's end when final.
    RunEnd windowRead(std::size_t resume)
    {
        if (m_final)
            return RunEnd::PageEnd;
        m_resume = resume;
        return RunEnd::WindowEnd;
    }

    static bool isAlpha(unsigned char c) { return detail::kClasses[c] & detail::kAlpha; }
    static bool has(unsigned char c, std::uint8_t what) { return detail::kClasses[c] & what; }

    void flush(std::size_t begin, std::size_t end, TextKind kind)
    {
        if constexpr (Sink::kText) {
            if (begin < end)
                m_sink.text(begin, end, kind);
        }
    }

    // At a "<" in the data state.
    Step markup(std::size_t lt, std::size_t &after)
    {
        const std::size_t j = lt + 1;
        if (j >= m_n)
            return m_final ? Step::NotMarkup : Step::Undecided;
        const unsigned char c = m_p[j];
        if (isAlpha(c))
            return tag(lt, j, false, after);
        if (c == '/') {
            if (j + 1 >= m_n) // "</" at the page's end is text
                return m_final ? Step::NotMarkup : Step::Undecided;
            const unsigned char d = m_p[j + 1];
            if (isAlpha(d))
                return tag(lt, j + 1, true, after);
            if (d == '>') {
                after = j + 2;
                return Step::Done;
            }
            return bogusComment(j + 1, after);
        }
        if (c == '!') {
            // "<!" or "<!-" at a window's end, which may become "<!--", is
            // a bogus comment that the window cannot end either.
            if (j + 2 < m_n && m_p[j + 1] == '-' && m_p[j + 2] == '-')
                return comment(j + 3, after);
            return bogusComment(j + 1, after); // DOCTYPE and "<![CDATA[" too
        }
        if (c == '?')
            return bogusComment(j, after);
        return Step::NotMarkup;
    }

    Step bogusComment(std::size_t from, std::size_t &after)
    {
        const std::size_t gt = FindByte(m_p, from, m_n, '>');
        if (gt == m_n)
            return cutOff();
        after = gt + 1;
        return Step::Done;
    }

    // `s` is the index after "<!--".
    Step comment(std::size_t s, std::size_t &after)
    {
        if (s < m_n && m_p[s] == '>') { // "<!-->"
            after = s + 1;
            return Step::Done;
        }
        if (s + 1 < m_n && m_p[s] == '-' && m_p[s + 1] == '>') { // "<!--->"
            after = s + 2;
            return Step::Done;
        }
        for (std::size_t i = s;;) {
            const std::size_t gt = FindByte(m_p, i, m_n, '>');
            if (gt == m_n)
                return cutOff();
            if ((gt >= s + 2 && m_p[gt - 1] == '-' && m_p[gt - 2] == '-') ||
                (gt >= s + 3 && m_p[gt - 1] == '!' && m_p[gt - 2] == '-' && m_p[gt - 3] == '-')) {
                after = gt + 1;
                return Step::Done;
            }
            i = gt + 1;
        }
    }

    // `nameStart` is the index of the name's first letter.
    Step tag(std::size_t lt, std::size_t nameStart, bool isEnd, std::size_t &after)
    {
        std::size_t i = nameStart + 1;
        while (i < m_n && !has(m_p[i], detail::kTagNameEnd))
            ++i;
        if (i >= m_n)
            return cutOff();
        const int id = FindKnownTag(m_p + nameStart, i - nameStart);
        return tagAfterName(lt, i, id, isEnd, after);
    }

    // `i` is the index of the byte that ended the tag name (white space,
    // "/" or ">"); `id` the known tag or -1.
    Step tagAfterName(std::size_t lt, std::size_t i, int id, bool isEnd, std::size_t &after)
    {
        StartTag found;
        const std::uint8_t mask = (id >= 0 && !isEnd) ? m_masks[id] : 0;
        const std::size_t end = attributes(i, id, mask, found);
        if (end == kNone)
            return cutOff();
        after = end;
        if (id < 0)
            return Step::Done;
        if (isEnd)
            return m_sink.endTag(id, lt) ? Step::Done : Step::Stopped;
        const Content content = m_tags[id].content;
        if (content != Content::Data) {
            m_content = content;
            m_rawTag = id;
            m_script = Script::Normal;
        }
        found.tag = id;
        found.lt = lt;
        found.end = end;
        return m_sink.startTag(found) ? Step::Done : Step::Stopped;
    }

    // The candidate whose attribute the name [begin, end) is, or -1.
    int candidateOf(int id, std::uint8_t mask, std::size_t begin, std::size_t end) const
    {
        const KnownTag &known = m_tags[id];
        for (std::size_t k = 0; k < known.candidateCount; ++k) {
            const std::string_view name = known.candidates[k].attribute;
            if (((mask >> k) & 1) != 0 && name.size() == end - begin &&
                detail::equalsName(m_p + begin, name))
                return static_cast<int>(k);
        }
        return -1;
    }

    // From the byte after the tag name to the tag's ">": returns the index
    // after it, or kNone when the page ends first. Records the first value
    // of each candidate in `mask` into `found`.
    std::size_t attributes(std::size_t i, int id, std::uint8_t mask, StartTag &found)
    {
        std::uint8_t seen = 0;
        for (;;) {
            // Before attribute name (also after a quoted value and after "/").
            while (i < m_n && has(m_p[i], detail::kSpace))
                ++i;
            if (i >= m_n)
                return kNone;
            unsigned char c = m_p[i];
            if (c == '>')
                return i + 1;
            if (c == '/') { // self-closing start tag state
                ++i;
                if (i >= m_n)
                    return kNone;
                if (m_p[i] == '>')
                    return i + 1;
                continue;
            }
            // Attribute name; its first byte belongs to it even when "=".
            const std::size_t nameStart = i++;
            while (i < m_n && !has(m_p[i], detail::kAttrNameEnd))
                ++i;
            if (i >= m_n)
                return kNone;
            int slot = -1;
            if (mask != 0) {
                const int k = candidateOf(id, mask, nameStart, i);
                if (k >= 0 && ((seen >> k) & 1) == 0) { // the first of repeated names counts
                    seen = static_cast<std::uint8_t>(seen | (1u << k));
                    slot = k;
                }
            }
            // After attribute name.
            while (i < m_n && has(m_p[i], detail::kSpace))
                ++i;
            if (i >= m_n)
                return kNone;
            std::size_t valueStart = i;
            std::size_t valueEnd = i;
            if (m_p[i] == '=') {
                ++i;
                while (i < m_n && has(m_p[i], detail::kSpace))
                    ++i;
                if (i >= m_n)
                    return kNone;
                c = m_p[i];
                if (c == '"' || c == '\'') {
                    valueStart = i + 1;
                    valueEnd = FindByte(m_p, valueStart, m_n, c);
                    if (valueEnd == m_n)
                        return kNone;
                    i = valueEnd + 1;
                } else if (c == '>') {
                    valueStart = valueEnd = i; // a missing value is empty
                } else {
                    valueStart = i;
                    while (i < m_n && !has(m_p[i], detail::kUnquotedEnd))
                        ++i;
                    if (i >= m_n)
                        return kNone;
                    valueEnd = i;
                }
            }
            if (slot >= 0)
                found.values[found.count++] = {static_cast<std::uint8_t>(slot), valueStart,
                                               valueEnd};
        }
    }

    // "</" + `name` + white space, "/" or ">" at `lt`.
    bool isEndTagOf(std::size_t lt, std::string_view name) const
    {
        const std::size_t after = lt + 2 + name.size();
        return after < m_n && m_p[lt + 1] == '/' && detail::equalsName(m_p + lt + 2, name) &&
               has(m_p[after], detail::kTagNameEnd);
    }

    // The "<" of the end tag that ends RCDATA or RAWTEXT, or kNone, with
    // `resume` where the search goes on in the next window.
    std::size_t findEndTag(std::size_t i, std::string_view name, std::size_t &resume) const
    {
        for (;;) {
            const std::size_t lt = FindByte(m_p, i, m_n, '<');
            if (lt == m_n)
                return kNone; // resume stays m_n
            if (isEndTagOf(lt, name))
                return lt;
            if (!m_final && lt + 2 + name.size() >= m_n) { // may still become the end tag
                resume = lt;
                return kNone;
            }
            i = lt + 1;
        }
    }

    // The number of letters at i.
    std::size_t lettersAt(std::size_t i) const
    {
        std::size_t j = i;
        while (j < m_n && isAlpha(m_p[j]))
            ++j;
        return j - i;
    }

    // The "<" of the end tag that ends script data, or kNone, with `resume`
    // where the search goes on in the next window (in m_script's state).
    std::size_t findScriptEnd(std::size_t i, std::size_t &resume)
    {
        Script state = m_script;
        // A "<" this close to the window's end may open what the next bytes
        // decide: "</script" + end, "<!--", "<script" + end.
        const std::size_t decidable = m_final ? m_n : m_n - std::min(m_n, 2 + kScript.size());
        const auto undecided = [&](std::size_t at) {
            m_script = state;
            resume = at;
            return kNone;
        };
        for (;;) {
            if (state == Script::Normal) {
                const std::size_t lt = FindByte(m_p, i, m_n, '<');
                if (lt == m_n)
                    return undecided(m_n);
                if (lt >= decidable)
                    return undecided(lt);
                if (isEndTagOf(lt, kScript))
                    return lt;
                if (lt + 3 < m_n && m_p[lt + 1] == '!' && m_p[lt + 2] == '-' &&
                    m_p[lt + 3] == '-') {
                    state = Script::Escaped;
                    i = lt + 4;
                } else {
                    i = lt + 1;
                }
                continue;
            }
            // Escaped or double escaped: "<" and "-->" matter. Every dash on
            // the way is read in one of the dash states, so two dashes right
            // before a ">" always mean "-->"; the entry leaves i past "<!--"
            // or past the byte after "script", so m - 2 is inside what was read.
            const std::size_t m = FindEitherByte(m_p, i, m_n, '<', '>');
            if (m == m_n)
                return undecided(m_n);
            if (m_p[m] == '>') {
                if (m_p[m - 1] == '-' && m_p[m - 2] == '-')
                    state = Script::Normal;
                i = m + 1;
                continue;
            }
            if (m >= decidable)
                return undecided(m);
            if (state == Script::Escaped) {
                if (isEndTagOf(m, kScript))
                    return m;
                const std::size_t letters = lettersAt(m + 1);
                const std::size_t j = m + 1 + letters;
                if (letters == kScript.size() && j < m_n && has(m_p[j], detail::kTagNameEnd) &&
                    detail::equalsName(m_p + m + 1, kScript)) {
                    state = Script::DoubleEscaped;
                    i = j + 1;
                } else {
                    i = letters > 0 ? j : m + 1;
                }
                continue;
            }
            if (m + 1 < m_n && m_p[m + 1] == '/') {
                const std::size_t letters = lettersAt(m + 2);
                const std::size_t j = m + 2 + letters;
                if (letters == kScript.size() && j < m_n && has(m_p[j], detail::kTagNameEnd) &&
                    detail::equalsName(m_p + m + 2, kScript)) {
                    state = Script::Escaped;
                    i = j + 1;
                } else {
                    i = j;
                }
                continue;
            }
            i = m + 1;
        }
    }

    const unsigned char *m_p;
    std::size_t m_n;
    Sink &m_sink;
    const std::uint8_t *m_masks;
    const KnownTag *m_tags;
    bool m_final = true;
    std::size_t m_resume = 0;
    Content m_content = Content::Data;
    int m_rawTag = -1; // the element whose end tag ends the raw text
    enum class Script : std::uint8_t { Normal, Escaped, DoubleEscaped } m_script = Script::Normal;
};

} // namespace ardvane::html
