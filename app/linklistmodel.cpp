#include "app/linklistmodel.h"

#include "platform/base/memoryadvice.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ardvane {

LinkListModel::LinkListModel(QObject *parent) : QAbstractListModel(parent) {}

std::uint32_t LinkListModel::checkedLength(std::string_view text) const
{
    // The parser's positions are 32-bit, so no found text can be longer; an
    // edit cannot be either, as a line edit holds far less.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("item text too long");
    return static_cast<std::uint32_t>(text.size());
}

void LinkListModel::append(std::string_view text)
{
    const std::uint32_t length = checkedLength(text);
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_items.push_back({m_arena.size(), length});
    m_arena.append(text);
    endInsertRows();
}

void LinkListModel::reserveFor(std::size_t items, std::size_t bytes)
{
    // The list grows by half again whenever it is full, so that a long run
    // of batches copies it a few times in all rather than once per batch,
    // and the room it holds unused stays below half of what it uses.
    auto grown = [](std::size_t capacity, std::size_t needed) {
        return needed <= capacity ? capacity : std::max(needed, capacity + capacity / 2);
    };
    ReserveLarge(m_items, grown(m_items.capacity(), m_items.size() + items));
    ReserveLarge(m_arena, grown(m_arena.capacity(), m_arena.size() + bytes));
}

void LinkListModel::appendAll(const LinkBatch &texts)
{
    if (texts.empty())
        return;
    for (std::size_t i = 0; i < texts.size(); ++i)
        checkedLength(texts.text(i));
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    reserveFor(texts.size(), texts.bytes().size());
    const std::uint64_t base = m_arena.size();
    m_arena.append(texts.bytes());
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_items.push_back({base + texts.begin(i), static_cast<std::uint32_t>(texts.length(i))});
    endInsertRows();
}

void LinkListModel::clear()
{
    beginResetModel();
    std::string().swap(m_arena);
    std::vector<Item>().swap(m_items);
    m_deadBytes = 0;
    endResetModel();
}

std::string_view LinkListModel::text(int row) const
{
    const Item &item = m_items.at(static_cast<std::size_t>(row));
    return std::string_view(m_arena).substr(item.offset, item.length);
}

void LinkListModel::setText(int row, std::string_view text)
{
    const std::uint32_t length = checkedLength(text);
    Item &item = m_items.at(static_cast<std::size_t>(row));
    m_deadBytes += item.length;
    item = {m_arena.size(), length};
    m_arena.append(text);
    if (m_deadBytes > m_arena.size() / 2 && m_deadBytes > 4096) {
        std::string compact;
        compact.reserve(m_arena.size() - m_deadBytes);
        for (Item &it : m_items) {
            const std::uint64_t offset = compact.size();
            compact.append(m_arena, it.offset, it.length);
            it.offset = offset;
        }
        m_arena.swap(compact);
        m_deadBytes = 0;
    }
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int LinkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LinkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const std::string_view bytes = text(index.row());
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return {};
}

bool LinkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= count())
        return false;
    const QByteArray bytes = value.toString().toUtf8();
    setText(index.row(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

Qt::ItemFlags LinkListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

std::size_t LinkListModel::overheadBytes() const
{
    return m_items.capacity() * sizeof(Item) +
           (m_arena.capacity() - (m_arena.size() - m_deadBytes));
}

} // namespace ardvane
