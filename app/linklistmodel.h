#pragma once
// The items of the link list: byte strings kept unchanged, in the order added.
//
// The list must stay smooth with millions of items, so the texts live in
// string lists, which keep them in one byte store each at the cost of an
// offset and a length per item; a QString is made only for the rows that a
// view asks for. The string lists of links that a scan hands over are taken
// over whole as blocks of the list: adding them costs the window nothing in
// proportion to their size, and the rows already there never move (copying a
// long list into fresh memory paused the window for tens of milliseconds at a
// million rows).

#include "core/base/stringlist.h"

#include <QAbstractListModel>

#include <string_view>
#include <vector>

namespace ardvane {

class LinkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // A string list shorter than this is copied onto the last block while
    // that block stays within kBlockRows, so that a list filled by many small
    // batches does not become many small blocks.
    static constexpr int kCopiedRows = 4096;
    static constexpr int kBlockRows = 1 << 16;

    explicit LinkListModel(QObject *parent = nullptr);

    // Appends one item at the end of the list.
    void append(std::string_view text);
    // Appends every line of every list in `texts` with one insertion, in
    // order, taking over their storage; `texts` is left empty.
    void appendAll(std::vector<TStringList> &&texts);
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
    // The block that holds `row`, and the row's place in it.
    std::size_t blockOf(int row) const;
    // The last block when it has room for `rows` more copied rows, else a new one.
    TStringList &blockWithRoomFor(int rows);

    std::vector<TStringList> m_blocks;
    // The first row of each block.
    std::vector<int> m_firstRows;
    int m_count = 0;
};

} // namespace ardvane
