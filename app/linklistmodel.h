#pragma once
// The items of the link list: byte strings kept unchanged, in the order added.
//
// The list must stay smooth with millions of items, so the texts live in
// string lists, which keep them in one byte store each at the cost of an
// offset and a length per item; a QString is made only for the rows that a
// view asks for. The rows are split into blocks of kBlockRows: a full block
// is never touched again by an append, so adding to a long list never moves
// the rows already there (a reallocation of the whole list, copying it into
// fresh memory, paused the window for tens of milliseconds at a million rows).

#include "platform/base/stringlist.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

// Texts on their way into the list, kept as compactly as the list keeps
// them: their bytes one after another and where each one ends, so that
// gathering a text costs no allocation of its own.
class LinkBatch
{
public:
    void add(std::string_view text)
    {
        m_bytes.append(text);
        m_ends.push_back(m_bytes.size());
    }
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    // All the texts' bytes, in order.
    std::string_view bytes() const { return m_bytes; }
    // Where text `i` begins and how long it is, in bytes().
    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : m_ends[i - 1]; }
    std::size_t length(std::size_t i) const { return m_ends[i] - begin(i); }
    std::string_view text(std::size_t i) const { return bytes().substr(begin(i), length(i)); }
    // Empties the batch, keeping its room for the next texts.
    void clear()
    {
        m_bytes.clear();
        m_ends.clear();
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

class LinkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Rows per block.
    static constexpr int kBlockRows = 1 << 16;

    explicit LinkListModel(QObject *parent = nullptr);

    // Appends one item at the end of the list.
    void append(std::string_view text);
    // Appends every text of `texts` with one insertion, in order.
    void appendAll(const LinkBatch &texts);
    // Removes every item.
    void clear();

    int count() const { return m_count; }
    // The bytes of item `row` (0 <= row < count()); valid until the list changes.
    std::string_view text(int row) const;
    // Replaces the bytes of item `row`, as an edit in place does.
    void setText(int row, std::string_view text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole and EditRole: the item's bytes read as UTF-8.
    QVariant data(const QModelIndex &index, int role) const override;
    // EditRole: stores the typed text's UTF-8 bytes.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Bytes held beyond the items' texts (for the benchmark's memory figure).
    std::size_t overheadBytes() const;

private:
    // The block that the next row goes into, a new one when the last is full.
    TStringList &openBlock();

    std::vector<TStringList> m_blocks;
    int m_count = 0;
};

} // namespace ardvane
