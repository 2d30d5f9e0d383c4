#include "app/linklistmodel.h"

#include "core/base/exceptions.h"

#include <algorithm>

namespace ardvane {

LinkListModel::LinkListModel(QObject *parent) : QAbstractListModel(parent) {}

std::size_t LinkListModel::blockOf(int row) const
{
    if (row < 0 || row >= m_count)
        throw ListIndexError(row);
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    return static_cast<std::size_t>(after - m_firstRows.begin()) - 1;
}

TStringList &LinkListModel::blockWithRoomFor(int rows)
{
    if (m_blocks.empty() || m_blocks.back().Count() + rows > kBlockRows) {
        m_firstRows.push_back(m_count);
        m_blocks.emplace_back();
    }
    return m_blocks.back();
}

void LinkListModel::append(std::string_view text)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    blockWithRoomFor(1).Add(text);
    ++m_count;
    endInsertRows();
}

void LinkListModel::appendAll(std::vector<TStringList> &&texts)
{
    int rows = 0;
    for (const TStringList &list : texts)
        rows += list.Count();
    if (rows > 0) {
        const int first = count();
        beginInsertRows(QModelIndex(), first, first + rows - 1);
        for (TStringList &list : texts) {
            const int listRows = list.Count();
            if (listRows == 0)
                continue;
            if (listRows < kCopiedRows) {
                TStringList &block = blockWithRoomFor(listRows);
                block.Reserve(static_cast<std::size_t>(listRows), list.LineBytes());
                for (int i = 0; i < listRows; ++i)
                    block.Add(list.Strings(i));
            } else {
                m_firstRows.push_back(m_count);
                m_blocks.push_back(std::move(list));
            }
            m_count += listRows;
        }
        endInsertRows();
    }
    texts.clear();
}

void LinkListModel::clear()
{
    beginResetModel();
    m_blocks.clear();
    m_firstRows.clear();
    m_count = 0;
    endResetModel();
}

std::string_view LinkListModel::text(int row) const
{
    const std::size_t block = blockOf(row);
    return m_blocks[block].Strings(row - m_firstRows[block]);
}

void LinkListModel::setText(int row, std::string_view text)
{
    const std::size_t block = blockOf(row);
    m_blocks[block].Put(row - m_firstRows[block], text);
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
    std::size_t bytes =
        m_blocks.capacity() * sizeof(TStringList) + m_firstRows.capacity() * sizeof(int);
    for (const TStringList &block : m_blocks)
        bytes += block.OverheadBytes();
    return bytes;
}

} // namespace ardvane
