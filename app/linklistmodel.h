#pragma once
// The items of the link list: byte strings kept unchanged, in the order added.
//
// The list must stay smooth with millions of items, so the texts live in one
// byte arena and an item costs an offset and a length; a QString is made
// only for the rows that a view asks for.

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

class LinkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LinkListModel(QObject *parent = nullptr);

    // Appends one item at the end of the list.
    void append(std::string_view text);
    // Appends every text of `texts` with one insertion, in order.
    void appendAll(const std::vector<std::string> &texts);
    // Removes every item.
    void clear();

    int count() const { return static_cast<int>(m_items.size()); }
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
    struct Item
    {
        std::uint64_t offset;
        std::uint32_t length;
    };

    std::uint32_t checkedLength(std::string_view text) const;

    std::string m_arena;
    std::vector<Item> m_items;
    // Bytes of the arena no longer referenced after edits; the arena is
    // compacted when they outweigh the live bytes.
    std::size_t m_deadBytes = 0;
};

} // namespace ardvane
