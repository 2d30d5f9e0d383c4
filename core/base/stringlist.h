#pragma once
// An ordered list of byte strings with the class library's text rules.
//
// A page of a hundred megabytes loads into a million lines, so the lines do
// not each own their bytes: they all live in one byte store, and a line costs
// an offset and a length. Loading a text is one allocation (or none, when the
// list takes over the text's own storage), not one per line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

class TStringList
{
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(m_spans.size()); }
    bool Empty() const { return m_spans.empty(); }

    // The line at `index`, valid until the list next changes; throws
    // EStringListError "List index out of bounds (index)" when index is not
    // in 0..Count()-1.
    std::string_view Strings(int index) const;
    // Replaces the line at `index` (`line` may be a line of this list); same
    // failure as Strings.
    void Put(int index, std::string_view line);

    // Appends a line (`line` may be a line of this list).
    void Add(std::string_view line);
    // Makes room for `lines` more lines holding `bytes` more bytes, growing by
    // half again at least, so that a long run of bulk appends copies the list
    // a few times in all rather than once per run.
    void Reserve(std::size_t lines, std::size_t bytes);
    // The store that holds the lines' bytes: every line is a view into it
    // (Strings(i).data() - Bytes().data() is its place), valid until the
    // list next changes.
    std::string_view Bytes() const { return m_bytes; }
    // The bytes of all the lines together.
    std::size_t LineBytes() const { return m_bytes.size() - m_deadBytes; }
    // Bytes held beyond the lines' own: room not yet used, bytes left behind
    // by Put, and the bookkeeping of each line.
    std::size_t OverheadBytes() const;
    void Clear();
    void Assign(const TStringList &other) { *this = other; }

    // Text form: every line followed by CR LF, the last one too; an empty
    // list gives the empty text.
    std::string Text() const;
    // Replaces the lines by those of `text`: a line ends at CR, at LF or at
    // CR LF (LF followed by CR is two line ends); a last line without a line
    // end is kept; a NUL byte ends the text and what follows it is dropped.
    void SetText(std::string_view text);
    // The same, taking over the storage of `text` for the lines instead of
    // copying it.
    void SetText(std::string &&text);
    void SetText(const char *text) { SetText(std::string_view(text)); }

    // Hands Text() to `write` in order, in blocks of about a megabyte, so
    // that a large list is written without building its whole text.
    template <typename Write> void WriteText(Write write) const
    {
        constexpr std::size_t kBlock = 1 << 20;
        std::string block;
        // A small list needs no megabyte of room: the bytes held and two per
        // line bound its text.
        block.reserve(std::min(kBlock, m_bytes.size() + 2 * m_spans.size()));
        for (std::size_t i = 0; i < m_spans.size(); ++i) {
            const std::string_view line = at(i);
            if (block.size() + line.size() + 2 > kBlock && !block.empty()) {
                write(std::string_view(block));
                block.clear();
            }
            if (line.size() + 2 > kBlock) {
                write(line);
                write(std::string_view("\r\n", 2));
                continue;
            }
            block += line;
            block += "\r\n";
        }
        if (!block.empty())
            write(std::string_view(block));
    }

    // Reads the whole file and loads it as SetText does. Throws EFOpenError
    // "Cannot open file ..." when it cannot be opened or read.
    void LoadFromFile(const std::string &path);
    // Creates the file anew (an existing one is replaced) and writes Text().
    // Throws EFCreateError when it cannot be created, EWriteError "Stream
    // write error" when the system stores less than asked.
    void SaveToFile(const std::string &path) const;

    // The same as loading `bytes` with SetText and taking Text(), in one pass
    // and without building the lines.
    static std::string NormalizedText(std::string_view bytes);
    // Turns `text` into NormalizedText(text) in its own storage when the
    // text has that form already (a file this list wrote, for one) or when
    // its capacity holds the bytes that joining adds (one for every line end
    // that is a lone CR or LF, two for a last line without one); otherwise
    // in a new one.
    static void NormalizeText(std::string &text);

    // What CheckTextForm tells of some bytes.
    struct TextForm
    {
        // The bytes before the first NUL, or all of them: the text.
        std::size_t length = 0;
        // True when the text is NormalizedText(bytes) already: every line
        // ends with CR LF, the last one too, and no CR or LF stands alone.
        bool normal = false;
    };
    // Looks at the bytes once, sixteen at a time, without copying them: a
    // text in its normal form (a file this list wrote, for one) can be used
    // where it lies.
    static TextForm CheckTextForm(std::string_view bytes);

    // A copy of the lines, one string each: for small lists and for tests.
    std::vector<std::string> Lines() const;

    // Iteration over the lines, as views valid until the list next changes.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return m_list->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

    private:
        friend class TStringList;
        const_iterator(const TStringList *list, std::size_t index) : m_list(list), m_index(index) {}
        const TStringList *m_list = nullptr;
        std::size_t m_index = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_spans.size()); }

private:
    struct Span
    {
        std::size_t offset;
        std::size_t length;
    };

    std::string_view at(std::size_t index) const
    {
        const Span &span = m_spans[index];
        return std::string_view(m_bytes.data() + span.offset, span.length);
    }
    void loadLines();
    // NormalizeText's joining when `added` more bytes fit in the capacity.
    static void joinInPlace(std::string &text, std::size_t added);
    void compactWhenWasteful();

    // The lines' bytes. After SetText they stand as in the text, line ends
    // between them; Put and Add append to the end.
    std::string m_bytes;
    std::vector<Span> m_spans;
    // Bytes no line refers to any more after Put; the store is compacted when
    // they outweigh the rest.
    std::size_t m_deadBytes = 0;
};

} // namespace ardvane
