#pragma once
// The items of the link list: byte strings kept unchanged, in the order added.
//
// A scan's links are pieces of the page it analysed, and they may overlap or
// nest: a page of a hundred kilobytes can hold finds of half a gigabyte in
// all. So a link is not copied: its item refers into the analysed text by
// place and length (12 bytes), and the text stays alive, shared, while any
// item refers to it (SharedText). Only the items made here (the heading, an
// item edited in place, a link that came without its text) own a copy of
// their bytes. The records live in blocks that never move, so that adding
// to a list of millions of rows does not copy it into fresh memory (which
// paused the window for tens of milliseconds at a million rows). A QString
// is made only for the rows that a view asks for.

#include "core/base/sharedtext.h"
#include "core/base/stringlist.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ardvane {

// A link's place in the text it came from: 0-based offset and length.
struct LinkSpan
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Links on their way to the list, in order. With a text, each link is a
// span of it; without one (links that came as bare bytes), each is a line
// of `copies`.
struct LinkChunk
{
    SharedText text;
    std::vector<LinkSpan> spans;
    TStringList copies;

    int Count() const { return text ? static_cast<int>(spans.size()) : copies.Count(); }
};

class LinkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // A string list shorter than this is copied into the list's own store;
    // a longer one is taken over whole, and its items refer into it.
    static constexpr int kCopiedRows = 4096;
    // Records per block. A block is made whole: the list holds at most one
    // block's records more than it has items.
    static constexpr int kBlockRows = 4096;

    explicit LinkListModel(QObject *parent = nullptr);

    // Appends one item at the end of the list, with its own copy of `text`.
    void append(std::string_view text);
    // Appends every link of every chunk with one insertion, in order; the
    // items refer into the chunks' texts, which they keep alive. `chunks`
    // is left empty. Returns the number of items added.
    int appendAll(std::vector<LinkChunk> &&chunks);
    // Appends every line of every list with one insertion, in order, taking
    // over the storage of each list of kCopiedRows lines or more (the items
    // refer into it) and copying the shorter ones; `texts` is left empty.
    void appendAll(std::vector<TStringList> &&texts);
    // Removes every item, and lets go of the texts they referred into.
    void clear();

    int count() const { return m_count; }
    // The bytes of item `row` (0 <= row < count()); valid until the list
    // changes. Throws EStringListError "List index out of bounds (row)" for
    // any other row.
    std::string_view text(int row) const;
    // Replaces the bytes of item `row`, as an edit in place does: the item
    // gets its own copy, and the text it came from is not touched.
    void setText(int row, std::string_view text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole and EditRole: the item's bytes read as UTF-8, converted on
    // each call (in time and memory, in proportion to the item's length).
    QVariant data(const QModelIndex &index, int role) const override;
    // EditRole: stores the typed text's UTF-8 bytes.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The memory the list holds itself: its records and their blocks, the
    // texts it refers to (the owners, not their bytes) and the items' own
    // copies with their bookkeeping.
    std::size_t ownBytes() const;
    // The bytes of the texts that items refer into, each text once.
    std::size_t sharedTextBytes() const;
    // ownBytes() less the bytes of the items' own copies (for the
    // benchmark's memory per link).
    std::size_t overheadBytes() const;

private:
    // An item: a span of the text `source` (an index into m_sources), or,
    // for kOwnCopy, the line `offset` of m_copies.
    struct Item
    {
        std::uint32_t source;
        std::uint32_t offset;
        std::uint32_t length;
    };
    static constexpr std::uint32_t kOwnCopy = UINT32_MAX;

    // Inserts `rows` rows at the end, which fill() appends; nothing for none.
    template <typename Fill> void insertAtEnd(int rows, Fill fill);
    const Item &item(int row) const;
    Item &item(int row);
    void addItem(const Item &item);
    // The index of `text` among the sources, added when it is not the last.
    std::uint32_t sourceOf(const SharedText &text);
    std::uint32_t addCopy(std::string_view text);

    std::vector<std::vector<Item>> m_blocks;
    std::vector<SharedText> m_sources;
    TStringList m_copies;
    int m_count = 0;
};

} // namespace ardvane
